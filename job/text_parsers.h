// The texts the window program takes in and reads by its own rules: the
// command line, the number fields of the main dialog and of the tag editor. Plain functions of
// their text, with no window, so that the fuzz targets call them alone.
#pragma once

#include <cstdint>

#include "base/path_buffer.h"

namespace vorlix {

// The path the command line names: after an optional "/" or "/p" (either
// case) and blanks, the rest without its double quotes, cut to what a path
// buffer holds without splitting a double-byte character. destination is
// left alone when nothing follows.
void ParseCommandLine(const char* text, PathBuffer& destination);

// Reads a number as "%ld" does (blanks skipped, a sign, digits up to the first
// other character) into a 32-bit value; a number beyond 32 bits is held at
// the nearest limit. Gives false, leaving value unchanged, when no digit is read.
bool ParseDecimalField(const char* text, std::int32_t& value);

// The number the text begins with, read as "%d" reads (the tag editor's
// genre and track boxes), or fallback when it begins with none.
int NumberOrDefault(const char* text, int fallback);

}   // namespace vorlix
