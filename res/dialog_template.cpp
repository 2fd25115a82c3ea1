/*
 * Turns the text of a Windows resource script into dialog templates and hands out the one asked
 * for by name. Control travels from reading the two files, through splitting the script into
 * tokens and collecting the header's integer defines, to a parser that walks the tokens once and
 * gathers the DIALOGEX resources it meets. Steps report failure as false or an empty optional, and
 * a construct the tokenizer or parser refuses fails the whole script, even when the wanted dialog
 * stands before it. Style names stay text throughout; only numbers and control IDs become values.
 */
#include "res/dialog_template.h"

#include <cstdio>
#include <map>
#include <memory>

namespace vorlix {
namespace {

// Begin and End stand for the braces as well as for the words BEGIN and END, so the parser has one
// form of block to handle. Finish marks the end of the input.
enum class TokenKind { Word, Number, String, Comma, Bar, Begin, End, Finish };

// The default kind is Finish, so Token{} is the end marker. Commas, bars and braces carry no text.
struct Token {
    TokenKind kind = TokenKind::Finish;
    std::string text;   // the word, the number as written, or the unquoted string
    long value = 0;     // numbers only
};

// These tests and Lower cover ASCII only and ignore the locale. A byte of a UTF-8 sequence is no
// word character: inside a string it is copied as it is, outside strings and comments it makes
// Tokenize fail.
bool IsWordStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) { return IsWordStart(c) || IsDigit(c); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Splits a script into tokens. Preprocessor lines (a '#' first on its line)
// and comments are dropped: the script's only directives are the includes of
// the Windows style names and of resource.h, which the header map stands in for.
bool Tokenize(std::string_view src, std::vector<Token>& out) {
    std::size_t i = 0;
    bool lineStart = true;
    while (i < src.size()) {
        const char c = src[i];
        // Must come before the IsBlank test, which also accepts '\n' and would skip it without
        // setting lineStart.
        if (c == '\n') {
            lineStart = true;
            ++i;
            continue;
        }
        // Blanks leave lineStart alone, so an indented '#' still opens a directive.
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        if (lineStart && c == '#') {
            // A directive runs to the end of the line, continued by a trailing backslash.
            while (i < src.size() && src[i] != '\n') {
                // With backslash, CR, LF at i, the step of 2 lands on the LF and the ++i below
                // passes it, so the loop goes on into the next line. Without that the LF would end
                // the directive and its continuation would be read as script.
                if (src[i] == '\\' && src.substr(i + 1, 2) == "\r\n")
                    i += 2;
                else if (src[i] == '\\' && i + 1 < src.size() && src[i + 1] == '\n')
                    ++i;
                ++i;
            }
            // The newline is left unread, so the next pass sets lineStart for the following line.
            continue;
        }
        lineStart = false;
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
            while (i < src.size() && src[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
            const std::size_t close = src.find("*/", i + 2);
            if (close == std::string_view::npos) return false;
            // lineStart was cleared above; a newline inside the comment sets it again, so a '#'
            // after the comment's end can open a directive.
            for (std::size_t k = i; k < close; ++k) {
                if (src[k] == '\n') lineStart = true;
            }
            i = close + 2;
            continue;
        }
        Token t;
        if (c == ',') {
            t.kind = TokenKind::Comma;
            ++i;
        } else if (c == '|') {
            t.kind = TokenKind::Bar;
            ++i;
        } else if (c == '{') {
            t.kind = TokenKind::Begin;
            ++i;
        } else if (c == '}') {
            t.kind = TokenKind::End;
            ++i;
        } else if (c == '"') {
            // A doubled quote stands for one quote. Backslash escapes are not
            // used by the script and are refused rather than read differently
            // from the resource compiler.
            t.kind = TokenKind::String;
            ++i;
            for (;;) {
                // A string has to close on the line it began on; the end of the text or a newline
                // before the closing quote refuses the script.
                if (i >= src.size() || src[i] == '\n') return false;
                if (src[i] == '\\') return false;
                if (src[i] == '"') {
                    if (i + 1 < src.size() && src[i + 1] == '"') {
                        t.text += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text += src[i++];
            }
        } else if (IsDigit(c) || (c == '-' && i + 1 < src.size() && IsDigit(src[i + 1]))) {
            t.kind = TokenKind::Number;
            const std::size_t start = i;
            const bool negative = c == '-';
            if (negative) ++i;
            unsigned long magnitude = 0;
            int base = 10;
            if (src[i] == '0' && i + 1 < src.size() && (src[i + 1] == 'x' || src[i + 1] == 'X')) {
                base = 16;
                i += 2;
            }
            // Counts the digits after a sign or 0x prefix, so a bare "0x" is refused below.
            std::size_t digits = 0;
            for (; i < src.size(); ++i, ++digits) {
                const char d = Lower(src[i]);
                int v;
                if (IsDigit(d)) {
                    v = d - '0';
                } else if (base == 16 && d >= 'a' && d <= 'f') {
                    v = d - 'a' + 10;
                } else {
                    break;
                }
                // For 0x1F the first digit gives 1 and the second 1 * 16 + 15 = 31.
                magnitude = magnitude * static_cast<unsigned long>(base) + static_cast<unsigned long>(v);
                if (magnitude > 0xFFFFFFFFul) return false;
            }
            if (digits == 0) return false;
            while (i < src.size() && (src[i] == 'L' || src[i] == 'l' || src[i] == 'U' || src[i] == 'u')) ++i;
            // A number that runs into letters, such as 12ab, is refused instead of being split
            // into a number and a word.
            if (i < src.size() && IsWordChar(src[i])) return false;
            t.value = negative ? -static_cast<long>(magnitude) : static_cast<long>(magnitude);
            // The text keeps sign, prefix and suffix: 0x1FL has the value 31 and the text "0x1FL".
            // ParseStyles and ParseLanguage store this text, not the value.
            t.text = std::string(src.substr(start, i - start));
        } else if (IsWordStart(c)) {
            const std::size_t start = i;
            while (i < src.size() && IsWordChar(src[i])) ++i;
            t.text = std::string(src.substr(start, i - start));
            if (SameIgnoringCase(t.text, "BEGIN")) {
                t.kind = TokenKind::Begin;
            } else if (SameIgnoringCase(t.text, "END")) {
                t.kind = TokenKind::End;
            } else {
                t.kind = TokenKind::Word;
            }
        } else {
            // Any other character, such as a parenthesis or a '#' in the middle of a line, refuses
            // the whole script.
            return false;
        }
        out.push_back(std::move(t));
    }
    // The parser depends on this marker: it makes the token list non-empty and gives its loops an
    // end to see. After a false return it is absent, so the list must not be parsed.
    out.push_back(Token{});
    return true;
}

// "#define NAME value" lines with an integer value; every other line is ignored.
std::map<std::string, long> ReadDefines(std::string_view header) {
    std::map<std::string, long> defines;
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t eol = header.find('\n', pos);
        if (eol == std::string_view::npos) eol = header.size();
        std::vector<Token> tokens;
        std::string_view line = header.substr(pos, eol - pos);
        // Moved on before the tests below, so that each continue goes to the next line.
        pos = eol + 1;
        std::size_t hash = line.find_first_not_of(" \t");
        if (hash == std::string_view::npos || line[hash] != '#') continue;
        // The '#' has to go first, as Tokenize would otherwise drop the line as a directive.
        line.remove_prefix(hash + 1);
        const std::size_t comment = line.find("//");
        if (comment != std::string_view::npos) line = line.substr(0, comment);
        // Four tokens are "define", the name, the number and the end marker. A line that Tokenize
        // refuses, such as one with a parenthesized value, is passed over and does not fail the
        // header.
        if (!Tokenize(line, tokens) || tokens.size() != 4) continue;
        if (tokens[0].kind == TokenKind::Word && tokens[0].text == "define" && tokens[1].kind == TokenKind::Word &&
            tokens[2].kind == TokenKind::Number) {
            // A later define of the same name replaces the earlier one.
            defines[tokens[1].text] = tokens[2].value;
        }
    }
    return defines;
}

// A recursive-descent parser without backtracking: each Parse method consumes the tokens it reads
// and returns false at the first mismatch. After a failure the position and partly filled results
// are of no use, so callers pass the false straight up. The token list must end in a Finish token.
class Parser {
public:
    Parser(std::vector<Token> tokens, std::map<std::string, long> defines)
        : tokens_(std::move(tokens)), defines_(std::move(defines)) {}

    bool ParseScript(std::vector<DialogTemplate>& dialogs) {
        // Holds from one LANGUAGE statement to the next, and each dialog starts with the value in
        // force where it begins.
        std::string language;
        while (Peek().kind != TokenKind::Finish) {
            if (PeekWord("LANGUAGE")) {
                Next();
                if (!ParseLanguage(language)) return false;
                continue;
            }
            if (PeekWord("STRINGTABLE")) {
                Next();
                if (!SkipBlockResource()) return false;
                continue;
            }
            // Every other resource opens with a name and a type. If the script ends after the
            // name, the type is Finish and is refused below.
            const Token name = Next();
            const Token type = Next();
            const bool nameOk =
                name.kind == TokenKind::Word || name.kind == TokenKind::Number || name.kind == TokenKind::String;
            if (!nameOk || (type.kind != TokenKind::Word && type.kind != TokenKind::Number)) return false;
            if (SameIgnoringCase(type.text, "DIALOGEX")) {
                DialogTemplate dialog;
                // The name is kept as written and not looked up in the defines, so a dialog is
                // found by its symbol and not by the number behind it.
                dialog.name = name.text;
                dialog.language = language;
                if (!ParseDialog(dialog)) return false;
                dialogs.push_back(std::move(dialog));
            } else if (SameIgnoringCase(type.text, "DIALOG")) {
                return false;   // the older template form is not read
            } else if (Peek().kind == TokenKind::String) {
                Next();   // a resource from a file: icon, manifest, bitmap
            } else if (!SkipBlockResource()) {
                return false;
            }
        }
        return true;
    }

private:
    const Token& Peek() const { return tokens_[pos_]; }
    // Stays on the last token, so reading past the end gives Finish again and again. A loop built
    // on this has to stop or fail on Finish, or it never ends.
    Token Next() {
        const Token t = tokens_[pos_];
        if (pos_ + 1 < tokens_.size()) ++pos_;
        return t;
    }
    // The kind is tested too, so a quoted "STYLE" is not taken for the keyword.
    bool PeekWord(std::string_view word) const {
        return Peek().kind == TokenKind::Word && SameIgnoringCase(Peek().text, word);
    }
    // Consumes the token even when it is the wrong kind, which does no harm because a mismatch
    // ends the parse.
    bool Expect(TokenKind kind) { return Next().kind == kind; }

    // The range takes in both signed and unsigned 16-bit values. On failure out keeps its old
    // value.
    bool ParseInt(int& out) {
        const Token t = Next();
        if (t.kind != TokenKind::Number || t.value < -32768 || t.value > 65535) return false;
        out = static_cast<int>(t.value);
        return true;
    }
    bool ParseCoordinates(int& x, int& y, int& w, int& h) {
        return ParseInt(x) && Expect(TokenKind::Comma) && ParseInt(y) && Expect(TokenKind::Comma) && ParseInt(w) &&
               Expect(TokenKind::Comma) && ParseInt(h);
    }

    // A control ID: a number, IDC_STATIC or a name that the header defines.
    bool ParseId(int& out) {
        const Token t = Next();
        long value = 0;
        if (t.kind == TokenKind::Number) {
            value = t.value;
        } else if (t.kind == TokenKind::Word) {
            // Tested before the defines, so the header need not define IDC_STATIC and could not
            // change it. Unlike the keywords, ID names are matched with their case.
            if (t.text == "IDC_STATIC") {
                value = -1;
            } else {
                const auto found = defines_.find(t.text);
                if (found == defines_.end()) return false;
                value = found->second;
            }
        } else {
            return false;
        }
        // The value -1 is allowed for IDC_STATIC; 65535 stays 65535 and is not turned into -1.
        if (value < -1 || value > 65535) return false;
        out = static_cast<int>(value);
        return true;
    }

    // Reads one or more styles joined by '|' and appends them in order: "WS_CHILD | WS_VISIBLE"
    // adds two entries. It does not clear the list first.
    bool ParseStyles(std::vector<std::string>& styles) {
        for (;;) {
            const Token t = Next();
            if (t.kind != TokenKind::Word && t.kind != TokenKind::Number) return false;
            // NOT takes a style away, which a plain list of names cannot express.
            if (SameIgnoringCase(t.text, "NOT")) return false;
            styles.push_back(t.text);
            if (Peek().kind != TokenKind::Bar) return true;
            Next();
        }
    }

    // Skips a resource that is not a dialog but a block (version information,
    // string table): its optional statements, then BEGIN to the matching END.
    bool SkipBlockResource() {
        while (Peek().kind != TokenKind::Begin) {
            if (Peek().kind == TokenKind::Finish || Peek().kind == TokenKind::End) return false;
            Next();
        }
        // The first token read is the Begin found above, so the depth is 1 before the loop
        // condition is first tested. One nested block gives 1, 2, 1, 0.
        int depth = 0;
        do {
            const Token t = Next();
            // Without this test an unclosed block would loop forever, as Next keeps returning
            // Finish.
            if (t.kind == TokenKind::Finish) return false;
            if (t.kind == TokenKind::Begin) ++depth;
            if (t.kind == TokenKind::End) --depth;
        } while (depth > 0);
        return true;
    }

    bool ParseLanguage(std::string& language) {
        const Token primary = Next();
        if (!Expect(TokenKind::Comma)) return false;
        const Token secondary = Next();
        for (const Token* t : {&primary, &secondary}) {
            if (t->kind != TokenKind::Word && t->kind != TokenKind::Number) return false;
        }
        // Joined as written, so "LANGUAGE 9, 1" gives "9, 1". The result is set only once both
        // parts have been accepted.
        language = primary.text + ", " + secondary.text;
        return true;
    }

    // Called with the name and DIALOGEX already consumed. Reads the coordinates, then the
    // statements in any order up to BEGIN, then the controls up to END.
    bool ParseDialog(DialogTemplate& dialog) {
        if (!ParseCoordinates(dialog.x, dialog.y, dialog.width, dialog.height)) return false;
        if (Peek().kind == TokenKind::Comma) {   // help ID
            Next();
            int helpId = 0;
            if (!ParseInt(helpId)) return false;
        }
        while (Peek().kind != TokenKind::Begin) {
            if (PeekWord("STYLE")) {
                Next();
                // ParseStyles appends, so without this a second STYLE statement would add to the
                // first instead of replacing it.
                dialog.styles.clear();
                if (!ParseStyles(dialog.styles)) return false;
            } else if (PeekWord("EXSTYLE")) {
                Next();
                // Extended styles are parsed only to get past them; the template does not receive
                // them.
                std::vector<std::string> ignored;
                if (!ParseStyles(ignored)) return false;
            } else if (PeekWord("CAPTION")) {
                Next();
                const Token t = Next();
                if (t.kind != TokenKind::String) return false;
                dialog.caption = t.text;
            } else if (PeekWord("FONT")) {
                Next();
                if (!ParseInt(dialog.fontSize) || !Expect(TokenKind::Comma)) return false;
                const Token t = Next();
                if (t.kind != TokenKind::String) return false;
                dialog.fontName = t.text;
                // Optional weight, italic flag and character set.
                for (int extra = 0; extra < 3 && Peek().kind == TokenKind::Comma; ++extra) {
                    Next();
                    int ignored = 0;
                    if (!ParseInt(ignored)) return false;
                }
            } else if (PeekWord("LANGUAGE")) {
                Next();
                // Replaces the script's language for this dialog alone; the caller's running value
                // is untouched.
                if (!ParseLanguage(dialog.language)) return false;
            } else {
                // An unknown statement fails here, and so does the end of the script, which keeps
                // the loop from running on Finish.
                return false;
            }
        }
        Next();
        while (Peek().kind != TokenKind::End) {
            // Only the general CONTROL form is read; short forms such as PUSHBUTTON or LTEXT are
            // refused, as is a missing END.
            if (!PeekWord("CONTROL")) return false;
            Next();
            ControlTemplate control;
            const Token text = Next();
            if (text.kind != TokenKind::String || !Expect(TokenKind::Comma)) return false;
            control.text = text.text;
            if (!ParseId(control.id) || !Expect(TokenKind::Comma)) return false;
            const Token windowClass = Next();
            if (windowClass.kind != TokenKind::String || !Expect(TokenKind::Comma)) return false;
            control.windowClass = windowClass.text;
            // The style list stops at the first token not followed by '|', which leaves the comma
            // for Expect.
            if (!ParseStyles(control.styles) || !Expect(TokenKind::Comma)) return false;
            if (!ParseCoordinates(control.x, control.y, control.width, control.height)) return false;
            if (Peek().kind == TokenKind::Comma) {   // extended style
                Next();
                std::vector<std::string> ignored;
                if (!ParseStyles(ignored)) return false;
            }
            // Controls keep the order of the script.
            dialog.controls.push_back(std::move(control));
        }
        Next();
        return true;
    }

    std::vector<Token> tokens_;
    std::map<std::string, long> defines_;
    // Index of the next unread token, kept below tokens_.size() by Next.
    std::size_t pos_ = 0;
};

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::optional<std::string> ReadWholeFile(const char* path) {
    // Binary mode keeps the bytes as stored, CRLF included; the tokenizer treats the CR as a
    // blank.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) return std::nullopt;
    std::string content;
    char block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) content.append(block, got);
    // fread returns 0 at the end of the file and on an error alike. This tells them apart, so a
    // partly read file is not passed on, while an empty file gives an empty string.
    if (std::ferror(file.get())) return std::nullopt;
    return content;
}

}   // namespace

// Folds only A to Z; all other bytes must match exactly.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

// The whole script is parsed before the name is looked up. The first dialog of that name in script
// order wins, whatever its language. Tokens hold copies of their text, so the result does not
// refer to the buffers passed in.
std::optional<DialogTemplate> ParseDialogTemplate(std::string_view script, std::string_view header,
                                                  std::string_view name) {
    std::vector<Token> tokens;
    if (!Tokenize(script, tokens)) return std::nullopt;
    Parser parser(std::move(tokens), ReadDefines(header));
    std::vector<DialogTemplate> dialogs;
    if (!parser.ParseScript(dialogs)) return std::nullopt;
    for (DialogTemplate& dialog : dialogs) {
        if (SameIgnoringCase(dialog.name, name)) return std::move(dialog);
    }
    return std::nullopt;
}

// Reads both files anew on each call. An unreadable file, a refused script and an unknown name all
// give the same empty result.
std::optional<DialogTemplate> LoadDialogTemplate(std::string_view name) {
    const std::optional<std::string> script = ReadWholeFile(VORLIX_RESOURCE_SCRIPT);
    const std::optional<std::string> header = ReadWholeFile(VORLIX_RESOURCE_HEADER);
    if (!script || !header) return std::nullopt;
    return ParseDialogTemplate(*script, *header, name);
}

}   // namespace vorlix
