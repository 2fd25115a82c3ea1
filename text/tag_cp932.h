// Texts of the tags the window program writes (ID3v1 fields, Lyrics3 fields)
// between the dialogs, where every text is UTF-8, and the file, where they
// are code page 932 on every system: the bytes a Japanese system has always
// stored there, read and written with the same table as the command line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/cp932_text.h"

namespace vorlix {

// The text with every pair of a base character and a combining mark that
// code page 932 holds as one character composed into it (か + U+3099 is が,
// Е + U+0308 is Ё); everything else as it is. That is NFC for every text the
// code page can spell. The compatibility characters of the code page (U+212B
// ANGSTROM SIGN, the CJK compatibility ideographs of the IBM extensions) are
// kept: full NFC would replace them by characters that have no code.
std::string ComposeForCp932(std::string_view utf8);

// A typed text as the bytes a tag stores: composed first, and U+301C WAVE
// DASH, which Mac systems type where Windows has U+FF5E FULLWIDTH TILDE,
// stored as 81 60, the code of U+FF5E (it reads back as U+FF5E).
//
// At most capacity bytes are kept, cut between two characters of the code
// page. A character without a code, or bytes that are not UTF-8, refuse the
// text (refused or notUtf8 set) only where they lie within what would be
// kept: what a field cuts off anyway does not stop the write.
Cp932Encoding TagTextToCp932(std::string_view utf8, std::size_t capacity);

// Stored bytes as the dialogs show them; bytes of no character as U+FFFD.
std::string TagTextToUtf8(std::string_view bytes);

// A text typed over one shown from the stored bytes: those bytes when it was
// left as shown (and they fit), so that a field written back unchanged keeps
// even a code of no character or a character its end cut in two, which the
// box can only show as U+FFFD; otherwise TagTextToCp932.
Cp932Encoding TagTextOverStored(std::string_view typed, std::string_view stored, std::size_t capacity);

}   // namespace vorlix
