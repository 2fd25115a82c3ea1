// Characters of the core's texts, UTF-8 in both builds, and of code page 932,
// in which the tags of the file formats hold their texts.
//
// UTF-8: every byte of a multi-byte character is 0x80 or above, so an ASCII
// character such as '\', '/' or '.' is never part of another character, and
// a byte-wise search of a path for its separator or the dot of its extension
// is right. Every such search goes through FindLastCharacter all the same, so
// that a cut (WholeCharacterLength) and a search agree on what a character is.
//
// Code page 932: a lead byte takes the next byte with it, and that trail byte
// may be any of 0x40-0x7E, 0x80-0xFC, '\' (0x5C) included. ソ is 83 5C, 表
// 95 5C, 能 94 5C: a text in it is only cut with WholeCp932Length.
#pragma once

#include <cstddef>
#include <string_view>

namespace vorlix {

// The bytes of the UTF-8 character at offset at: its lead byte's length when
// the continuation bytes follow, else 1 (a stray byte is a character of its
// own, so it never hides an ASCII character after it).
std::size_t CharacterWidth(std::string_view text, std::size_t at);

// The length of the longest beginning of text that holds at most maxBytes bytes
// and does not end in the middle of a UTF-8 character.
std::size_t WholeCharacterLength(std::string_view text, std::size_t maxBytes);

// The offset of the last character that is c (an ASCII character), or npos.
std::size_t FindLastCharacter(std::string_view text, char c);

// True for a byte that begins a double-byte character in code page 932.
bool IsLeadByte(unsigned char byte);
// True for a byte that can be the second half of a double-byte character.
bool IsTrailByte(unsigned char byte);

// As WholeCharacterLength, for a text in code page 932: never half of a
// double-byte character. A lead byte before an ASCII control character or
// the end is a character of its own.
std::size_t WholeCp932Length(std::string_view bytes, std::size_t maxBytes);

}   // namespace vorlix
