// Texts that declare Latin-1 but may hold another encoding: Latin-1 itself,
// its Windows superset CP1252 (0x80-0x9F as punctuation, as browsers and
// players read them), code page 932 written by Japanese programs, or UTF-8.
// The rule tells them apart by what each reading would make of the bytes,
// one text at a time, and then lets the texts of one tag vote: one program
// wrote all the frames of a tag with one encoding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix {

enum class LegacyReading : std::uint8_t { Ascii, Latin1, Cp1252, Cp932, Utf8, Undecided };
const char* LegacyReadingName(LegacyReading reading);   // "ascii", "latin1", ...

struct LegacyVerdict {
    LegacyReading reading = LegacyReading::Undecided;
    // Evidence that no text of the other encodings holds; a weak verdict
    // may be changed by the strong ones of its tag.
    bool strong = false;
    bool cp932Possible = false;   // every byte reads as a defined character of code page 932
    const char* reason = "";      // why, in words
};

// The verdict on one text by its bytes alone.
LegacyVerdict JudgeLegacyText(std::string_view bytes);

// The readings of the texts of one tag: each text's own verdict, and where
// the tag's strong verdicts are of one encoding, code page 932 or a Latin
// one, the weak and undecided texts that can be read so are read so.
std::vector<LegacyVerdict> JudgeLegacyTexts(std::span<const std::string_view> texts);

enum class LegacyAssumption : std::uint8_t { Auto, Cp932, Latin1, Utf8 };

// The readings under an assumption: Auto judges; the others read every text
// so, but a text that is no such bytes is Undecided (and ASCII stays ASCII).
// Latin1 reads 0x80-0x9F as CP1252 where it defines them.
std::vector<LegacyVerdict> ReadLegacyTexts(std::span<const std::string_view> texts, LegacyAssumption assumption);

// The text in UTF-8 by the reading; nothing when the bytes are no exact text
// of it (an undecided reading gives Latin-1 with CP1252, as declared).
std::optional<std::string> LegacyToUtf8(std::string_view bytes, LegacyReading reading);

}   // namespace vorlix
