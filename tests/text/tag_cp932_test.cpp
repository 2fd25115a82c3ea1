// Typed texts as the bytes of a tag: composed, the wave dash, the cut.
#include "text/tag_cp932.h"

#include <gtest/gtest.h>

#include <string>

#include "text/compose_table.h"

namespace vorlix {
namespace {

// bytes: what is stored, or (not ok) what came before the refusal.
TEST(TagCp932, TypedTextsAsTheTagStoresThem) {
    // The capacity counts bytes, not characters: "abアイ" needs 2 + 2 * 2 = 6, so a field of 5 keeps
    // "abア" (4 bytes) and no half of イ. The two rows with ♥ and a capacity of 4 differ in the room
    // left: after "abcd" the field is full and ♥ no longer matters, after "abc" one byte is free
    // and ♥ refuses the text. The literal before "B" is split because B is a hex digit and would
    // otherwise join the escape \x60.
    const struct {
        const char* name;
        std::string typed;
        std::size_t capacity;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"composed as typed", "が", 30, true, "\x82\xAA"},
        {"か and the voiced mark", "か\u3099", 30, true, "\x82\xAA"},
        {"ハ and the semi-voiced mark", "ハ\u309A", 30, true, "\x83\x70"},
        {"Е and the diaeresis", "\u0415\u0308", 30, true, "\x84\x46"},
        {"= and the long solidus", "=\u0338", 30, true, "\x81\x82"},
        {"a mark after a character it does not join", "a\u3099", 30, false, "a"},
        {"the mark joins once, a second is refused", "か\u3099\u3099", 30, false, "\x82\xAA"},
        {"the wave dash as the fullwidth tilde", "A\u301CB", 30, true, "A\x81\x60" "B"},
        {"the fullwidth tilde", "\uFF5E", 30, true, "\x81\x60"},
        {"the Angstrom sign stays", "\u212B", 30, true, "\x81\xF0"},
        {"a compatibility ideograph stays", "\uF929", 30, true, "\xFA\xE0"},
        {"cut between two characters", "ab" + std::string("アイ"), 5, true, "ab\x83\x41"},
        {"half-width katakana are one byte", "ｶﾞ", 30, true, "\xB6\xDE"},
        {"é", "Café", 30, false, "Caf"},
        {"a Korean title", "노래", 30, false, ""},
        {"♥ before the fullwidth tilde", "♥ mix 〜", 30, false, ""},
        // What the field cuts off does not refuse the text.
        {"without a form past the field", "abcd♥", 4, true, "abcd"},
        {"without a form where the field ends", "abc♥", 4, false, "abc"},
        {"not UTF-8", "ab\xC3", 30, false, "ab"},
        {"not UTF-8 past the field", "ab\xC3", 2, true, "ab"},
    };
    // The trace adds the row's name to a failure, and EXPECT lets the later rows still run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Cp932Encoding stored = TagTextToCp932(c.typed, c.capacity);
        EXPECT_EQ(stored.Ok(), c.ok);
        EXPECT_EQ(stored.bytes, c.bytes);
    }
}

TEST(TagCp932, StoredBytesShowAsUtf8) {
    // 81 60 shows as the fullwidth tilde, so a wave dash that was typed and stored comes back as
    // that other character.
    EXPECT_EQ(TagTextToUtf8("\x82\xAA\x81\x60"), "が～");
    // 85 40 is a pair without a character; both bytes together show as a single U+FFFD.
    EXPECT_EQ(TagTextToUtf8("a\x85\x40"), "a\uFFFD");
}

// U+FFFD has no code of its own, so a shown text containing it cannot be converted back. Text
// equal to what the stored bytes show as must therefore take those bytes again. In the edited row
// only the first letter changed, yet the text is now converted afresh and refused after "b".
TEST(TagCp932, ATextLeftAsShownKeepsItsBytes) {
    const struct {
        const char* name;
        std::string stored;
        std::string typed;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"a code of no character", "a\x85\x40", "a\uFFFD", true, "a\x85\x40"},
        {"a lead byte cut from its trail", "ab\x83", "ab\uFFFD", true, "ab\x83"},
        {"edited", "a\x85\x40", "b\uFFFD", false, "b"},
        {"typed afresh", "old", "ソ", true, "\x83\x5C"},
        {"longer than the field", "abcde", "abcde", true, "abcd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row uses a field of 4 bytes, so even a text equal to the stored one is cut: "abcde"
        // gives "abcd".
        const Cp932Encoding stored = TagTextOverStored(c.typed, c.stored, 4);
        EXPECT_EQ(stored.Ok(), c.ok);
        EXPECT_EQ(stored.bytes, c.bytes);
    }
}

// Every composition of the table gives a character that the code page
// writes and reads back; the pairs are in the order the lookup needs.
TEST(TagCp932, EveryCompositionOfTheTableIsACodePage932Character) {
    for (int i = 0; i < compose::kPairCount; ++i) {
        const auto& [base, mark, composed] = compose::kPairs[i];
        SCOPED_TRACE(composed);
        if (i > 0) {
            const auto& previous = compose::kPairs[i - 1];
            // Strictly ascending by base, then by mark, which also rules out the same pair
            // appearing twice.
            EXPECT_TRUE(previous[0] < base || (previous[0] == base && previous[1] < mark));
        }
        std::string typed;
        AppendUtf8(typed, base);
        AppendUtf8(typed, mark);
        std::string expected;
        AppendUtf8(expected, composed);
        // The base followed by its mark, both in UTF-8, must come out as the one composed
        // character.
        EXPECT_EQ(ComposeForCp932(typed), expected);
        // ASSERT ends the test here because the next line dereferences the optional.
        ASSERT_TRUE(Cp932Code(composed).has_value());
        EXPECT_EQ(Cp932Character(*Cp932Code(composed)), composed);
    }
}

}   // namespace
}   // namespace vorlix
