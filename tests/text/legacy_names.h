// Real names of artists and titles, from public lists of each language's
// music, for the tests of legacy text: Japanese (stored in code page 932 by
// the tests), European names with accents and CP1252 punctuation (stored in
// CP1252), and Chinese names given as their GBK bytes.
#pragma once

#include <string_view>

namespace vorlix::testing {

// Japanese names. hard: no kana, no two kanji in a row, every kanji beside a
// Latin letter: the rule may leave these undecided.
struct JapaneseName {
    // The literals have no u8 prefix, so these bytes are UTF-8 only while the compiler both reads
    // the source as UTF-8 and uses UTF-8 for plain strings. The view points at a string literal,
    // so it stays valid for the whole run and copying the struct copies no text.
    std::string_view utf8;
    // The default lets an entry be written with its text alone, as {"嵐"}; an entry opts out with a
    // second value, as "ﾃｽﾄ" and "Love愛" do. In code page 932 "ﾃｽﾄ" is the three single bytes C3
    // BD C4, which CP1252 reads as Ã½Ä, so the bytes alone fit both. "X JAPAN 紅" keeps false
    // because a space, not a Latin letter, stands beside its kanji.
    bool hard = false;
};

// A name added here needs a code page 932 code for each of its characters, or it cannot be stored
// in that page: the full-width tilde U+FF5E has one (0x8160), the look-alike wave dash U+301C has
// none. The stored bytes are not all above 0x7F even in a name without Latin letters: the ソ of
// "ロビンソン" is 83 5C, and its second byte equals an ASCII backslash. The array length comes from the
// initializer, so a new entry needs no count changed.
inline constexpr JapaneseName kJapaneseNames[] = {
    {"宇多田ヒカル"}, {"浜崎あゆみ"}, {"安室奈美恵"}, {"中島みゆき"}, {"松任谷由実"}, {"坂本龍一"}, {"久石譲"},
    {"美空ひばり"}, {"サザンオールスターズ"}, {"椎名林檎"}, {"東京事変"}, {"嵐"}, {"米津玄師"}, {"星野源"},
    {"松田聖子"}, {"山口百恵"}, {"小室哲哉"}, {"山下達郎"}, {"竹内まりや"}, {"荒井由実"}, {"吉田拓郎"},
    {"井上陽水"}, {"玉置浩二"}, {"尾崎豊"}, {"桑田佳祐"}, {"福山雅治"}, {"平井堅"}, {"中島美嘉"},
    {"倖田來未"}, {"大塚愛"}, {"絢香"}, {"佐野元春"}, {"長渕剛"}, {"矢沢永吉"}, {"布袋寅泰"}, {"氷室京介"},
    {"槇原敬之"}, {"小田和正"}, {"徳永英明"}, {"森山直太朗"}, {"一青窈"}, {"元ちとせ"}, {"夏川りみ"},
    {"川の流れのように"}, {"津軽海峡・冬景色"}, {"上を向いて歩こう"}, {"赤いスイートピー"}, {"夜空ノムコウ"},
    {"世界に一つだけの花"}, {"涙そうそう"}, {"島唄"}, {"千本桜"}, {"残酷な天使のテーゼ"}, {"紅"}, {"乾杯"},
    {"桜坂"}, {"糸"}, {"春よ、来い"}, {"雪の華"}, {"花"}, {"愛"}, {"恋"}, {"夢"}, {"空"}, {"蕾"},
    {"栄光の架橋"}, {"未来予想図II"}, {"異邦人"}, {"木綿のハンカチーフ"}, {"贈る言葉"}, {"舟唄"}, {"天城越え"},
    {"北国の春"}, {"神田川"}, {"ルージュの伝言"}, {"ロビンソン"}, {"チェリー"}, {"真夏の果実"},
    {"いとしのエリー"}, {"負けないで"}, {"揺れる想い"}, {"少年時代"}, {"群青"}, {"夜に駆ける"}, {"白日"},
    {"香水"}, {"打上花火"}, {"丸の内サディスティック"}, {"LOVEマシーン"}, {"ＳＭＡＰ"}, {"X JAPAN 紅"},
    {"B'z ultra soul"}, {"スピッツ"}, {"Mr.Children 名もなき詩"}, {"THE YELLOW MONKEY 楽園"},
    {"モーニング娘。"}, {"いきものがかり"}, {"YOASOBI 群青"}, {"Aimer 残響散歌"}, {"LiSA 紅蓮華"},
    {"Ado うっせぇわ"}, {"King Gnu 白日"}, {"藤井風 きらり"}, {"松任谷由実「春よ、来い」"}, {"第九"},
    {"交響曲第5番"}, {"ＴＲＦ"}, {"globe／DEPARTURES"}, {"ﾃｽﾄ", true}, {"DJ OZMA 純情"}, {"あいみょん"}, {"マリーゴールド"}, {"優里 ドライフラワー"},
    {"瑛人 香水"}, {"宇多田ヒカル First Love"}, {"ＡＫＢ４８"}, {"恋するフォーチュンクッキー"}, {"明日があるさ"},
    {"越天楽"}, {"荒城の月"}, {"さくらさくら"}, {"君が代"}, {"故郷"}, {"朧月夜"}, {"赤とんぼ"}, {"Love愛", true},
};

// European names: Latin-1 letters and CP1252 punctuation.
inline constexpr std::string_view kEuropeanNames[] = {
    "Café del Mar", "Motörhead", "Les Misérables", "Don’t Stop Believin’", "Beyoncé", "Björk", "Sigur Rós",
    "Mötley Crüe", "Françoise Hardy", "Édith Piaf", "Non, je ne regrette rien", "La Vie en rose",
    "Joaquín Sabina", "Héroes del Silencio", "Maná", "Café Tacvba", "Niña Pastori", "Rosalía",
    "Alejandro Fernández", "Plácido Domingo", "Frédéric Chopin", "Camille Saint-Saëns", "Gabriel Fauré",
    "Gymnopédie No. 1", "Die Ärzte", "Herbert Grönemeyer", "Einstürzende Neubauten", "Hélène Ségara",
    "Céline Dion", "Mylène Farmer", "Désenchantée", "J’ai demandé à la lune", "Noir Désir",
    "Je t’aime… moi non plus", "La Bohème", "Åge Aleksandersen", "Röyksopp", "Hoppípolla", "Ágætis byrjun",
    "Múm", "Jóga", "Mónica Naranjo", "João Gilberto", "Águas de Março", "Maria Bethânia", "Amália Rodrigues",
    "Canção do Mar", "Söhne Mannheims", "Marius Müller-Westernhagen", "Alizée", "Moi… Lolita",
    "Les Champs-Élysées", "L’Aziza", "Émilie Simon", "Ça plane pour moi", "Ænima", "“Heroes”",
    "Guns N’ Roses", "Sweet Child o’ Mine", "Rock ’n’ Roll", "What’s Going On", "Don’t Look Back in Anger",
    "It’s My Life", "I’m Still Standing", "Señorita", "Livin’ la Vida Loca", "Motörhead – Ace of Spades",
    "Blue Öyster Cult", "Queensrÿche", "Hüsker Dü", "Sinéad O’Connor", "Anúna", "Maighread Ní Dhomhnaill",
    "José González", "Tiësto", "Mø", "Weiß", "Straße", "Crème brûlée", "Mädchen", "Zürich", "Sí, señor",
    "Déjà vu", "Où es-tu", "Pour que tu m’aimes encore", "Ça va", "À la claire fontaine", "Voilà",
    "Élégie", "Ève", "Noël", "Naïve", "Über", "Öresund", "Øresund", "Æon", "© 1999",
    "Live – 1985", "100 °C", "½ Life", "«Chanson»", "¡Olé!", "¿Qué?", "Très bien", "Ding Dong Song (Günther)",
    "Schön", "Fiesta ’98", "Café", "Bésame mucho", "Chère amie", "Sérénade", "Lúcia", "Éléonore", "Pérez Prado",
    "Mon cœur", "Tú", "Corazón", "Canción", "Sébastien Tellier", "Benoît", "Göteborg", "Ólafur Arnalds", "Jónsi",
    "Hjaltalín", "Emilíana Torrini", "Ásgeir", "Frère Jacques", "Père Lachaise", "Héloïse", "Zoë", "Añoranza",
    "Nuestra Señora", "Gitanería", "Àlex Ubago", "Rubén Blades", "Juanes – La Camisa Negra", "Maître Gims",
};

// Chinese names as their GBK bytes, with their UTF-8 text.
struct GbkName {
    // Written as hex escapes so that the bytes do not depend on the source encoding. A hex escape
    // takes in as many hex digits as follow it, so a digit or a letter A to F, in either case,
    // right after one must go into a separate adjoining literal; "Beyond" can stand before the
    // escapes as it is, but not directly after them. The view's length is found by the terminating
    // NUL, so a name cannot hold a zero byte.
    std::string_view gbk;
    // The same characters as gbk, not a translation, so the two lengths differ: a Chinese
    // character here takes two bytes in GBK and three in UTF-8. "晴天" is 4 bytes against 6, and
    // "Beyond乐队" is 6 + 4 = 10 against 6 + 6 = 12.
    std::string_view utf8;
};

// The compiler does not check that the two halves of a pair agree, so change both together.
// "S.H.E" is plain ASCII and has identical bytes in both fields, which covers a name that carries
// no sign of its encoding. Short names can be valid in other code pages too: 爱 is B0 AE, which
// code page 932 reads as the two half-width katakana ｰｮ and CP1252 as °®. The last entry joins the
// first two names with " - ", giving 6 + 3 + 4 = 13 GBK bytes, with ASCII between two runs of
// double-byte characters.
inline constexpr GbkName kGbkNames[] = {
    {"\xD6\xDC\xBD\xDC\xC2\xD7", "周杰伦"},
    {"\xC7\xE7\xCC\xEC", "晴天"},
    {"\xB5\xBE\xCF\xE3", "稻香"},
    {"\xC6\xDF\xC0\xEF\xCF\xE3", "七里香"},
    {"\xCD\xF5\xB7\xC6", "王菲"},
    {"\xBA\xEC\xB6\xB9", "红豆"},
    {"\xB5\xCB\xC0\xF6\xBE\xFD", "邓丽君"},
    {"\xD4\xC2\xC1\xC1\xB4\xFA\xB1\xED\xCE\xD2\xB5\xC4\xD0\xC4", "月亮代表我的心"},
    {"\xCC\xF0\xC3\xDB\xC3\xDB", "甜蜜蜜"},
    {"\xD5\xC5\xD1\xA7\xD3\xD1", "张学友"},
    {"\xCE\xC7\xB1\xF0", "吻别"},
    {"\xC1\xF5\xB5\xC2\xBB\xAA", "刘德华"},
    {"\xCD\xFC\xC7\xE9\xCB\xAE", "忘情水"},
    {"\xB3\xC2\xDE\xC8\xD1\xB8", "陈奕迅"},
    {"\xCA\xAE\xC4\xEA", "十年"},
    {"\xCB\xEF\xD1\xE0\xD7\xCB", "孙燕姿"},
    {"\xD3\xF6\xBC\xFB", "遇见"},
    {"\xB2\xCC\xD2\xC0\xC1\xD6", "蔡依林"},
    {"\xCE\xE5\xD4\xC2\xCC\xEC", "五月天"},
    {"\xBE\xF3\xC7\xBF", "倔强"},
    {"\xC1\xD6\xBF\xA1\xBD\xDC", "林俊杰"},
    {"\xBD\xAD\xC4\xCF", "江南"},
    {"\xCD\xF5\xC1\xA6\xBA\xEA", "王力宏"},
    {"\xC0\xEE\xD7\xDA\xCA\xA2", "李宗盛"},
    {"\xC9\xBD\xC7\xF0", "山丘"},
    {"\xB4\xDE\xBD\xA1", "崔健"},
    {"\xD2\xBB\xCE\xDE\xCB\xF9\xD3\xD0", "一无所有"},
    {"\xC6\xD3\xCA\xF7", "朴树"},
    {"\xC6\xBD\xB7\xB2\xD6\xAE\xC2\xB7", "平凡之路"},
    {"\xC4\xC7\xD3\xA2", "那英"},
    {"\xD5\xF7\xB7\xFE", "征服"},
    {"\xD0\xED\xCE\xA1", "许巍"},
    {"\xC0\xB6\xC1\xAB\xBB\xA8", "蓝莲花"},
    {"\xC0\xEE\xBD\xA1", "李健"},
    {"\xB4\xAB\xC6\xE6", "传奇"},
    {"\xD5\xC5\xBB\xDD\xC3\xC3", "张惠妹"},
    {"\xCC\xFD\xBA\xA3", "听海"},
    {"\xC1\xBA\xBE\xB2\xC8\xE3", "梁静茹"},
    {"\xD3\xC2\xC6\xF8", "勇气"},
    {"\xC4\xAA\xCE\xC4\xCE\xB5", "莫文蔚"},
    {"\xD2\xF5\xCC\xEC", "阴天"},
    {"\xBB\xC6\xBC\xD2\xBE\xD4", "黄家驹"},
    {"\xBA\xA3\xC0\xAB\xCC\xEC\xBF\xD5", "海阔天空"},
    {"\xB9\xE2\xBB\xD4\xCB\xEA\xD4\xC2", "光辉岁月"},
    {"\xCC\xB7\xD3\xBD\xF7\xEB", "谭咏麟"},
    {"\xBA\xAB\xBA\xEC", "韩红"},
    {"\xCC\xEC\xC2\xB7", "天路"},
    {"\xCD\xF4\xB7\xE5", "汪峰"},
    {"\xB4\xBA\xCC\xEC\xC0\xEF", "春天里"},
    {"\xD5\xD4\xC0\xD7", "赵雷"},
    {"\xB3\xC9\xB6\xBC", "成都"},
    {"\xD1\xA6\xD6\xAE\xC7\xAB", "薛之谦"},
    {"\xD1\xDD\xD4\xB1", "演员"},
    {"\xC3\xAB\xB2\xBB\xD2\xD7", "毛不易"},
    {"\xCF\xFB\xB3\xEE", "消愁"},
    {"\xC0\xEE\xC8\xD9\xBA\xC6", "李荣浩"},
    {"\xC4\xA3\xCC\xD8", "模特"},
    {"\xB5\xCB\xD7\xCF\xC6\xE5", "邓紫棋"},
    {"\xC5\xDD\xC4\xAD", "泡沫"},
    {"\xD5\xC5\xC9\xD8\xBA\xAD", "张韶涵"},
    {"\xD2\xFE\xD0\xCE\xB5\xC4\xB3\xE1\xB0\xF2", "隐形的翅膀"},
    {"\xCF\xF4\xBE\xB4\xCC\xDA", "萧敬腾"},
    {"\xCD\xF5\xBD\xDC", "王杰"},
    {"\xC2\xDE\xB4\xF3\xD3\xD3", "罗大佑"},
    {"\xCD\xAF\xC4\xEA", "童年"},
    {"\xC6\xEB\xC7\xD8", "齐秦"},
    {"\xCD\xE2\xC3\xE6\xB5\xC4\xCA\xC0\xBD\xE7", "外面的世界"},
    {"\xB7\xD1\xD3\xF1\xC7\xE5", "费玉清"},
    {"\xD2\xBB\xBC\xF4\xC3\xB7", "一剪梅"},
    {"\xB0\xAE", "爱"},
    {"\xC3\xCE", "梦"},
    {"Beyond\xC0\xD6\xB6\xD3", "Beyond乐队"},
    {"S.H.E", "S.H.E"},
    {"\xB2\xBB\xCF\xEB\xB3\xA4\xB4\xF3", "不想长大"},
    {"\xD6\xDC\xBD\xDC\xC2\xD7 - \xC7\xE7\xCC\xEC", "周杰伦 - 晴天"},
};

}   // namespace vorlix::testing
