// The folder of the running program, where the genre file lies next to it.
#pragma once

#include <string>

namespace vorlix::cli {

// "genre.ini" in the program's folder; the bare name when the folder is not known.
std::string GenreFilePath();

}   // namespace vorlix::cli
