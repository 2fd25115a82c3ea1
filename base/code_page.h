// Characters of the system's ANSI code page (932): a lead byte takes the next
// byte with it, and that trail byte may be any of 0x40-0x7E, 0x80-0xFC, '\'
// (0x5C) included. ソ is 83 5C, 表 95 5C, 能 94 5C: a byte-wise search for the
// Windows separator finds one inside each of them. Every search of a path for
// its separator or for the dot of an extension goes through FindLastCharacter.
//
// The same rules serve the Linux build, whose names are UTF-8: there every
// byte of a multi-byte character is 0x80 or above, so an ASCII character such
// as '/' or '.' is never taken as a trail byte.
#pragma once

#include <cstddef>
#include <string_view>

namespace vorlix {

// True for a byte that begins a double-byte character in code page 932.
bool IsLeadByte(unsigned char byte);
// True for a byte that can be the second half of a double-byte character.
bool IsTrailByte(unsigned char byte);

// The bytes of the character at offset at: 2 for a lead byte followed by a
// trail byte, else 1. A lead byte before an ASCII control character, a
// separator or the end is a character of its own, so it never hides them.
std::size_t CharacterWidth(std::string_view text, std::size_t at);

// The length of the longest beginning of text that holds at most maxBytes bytes
// and does not end in the middle of a double-byte character.
std::size_t WholeCharacterLength(std::string_view text, std::size_t maxBytes);

// The offset of the last character that is c (a single-byte character), or
// npos. The second byte of a double-byte character never counts.
std::size_t FindLastCharacter(std::string_view text, char c);

}   // namespace vorlix
