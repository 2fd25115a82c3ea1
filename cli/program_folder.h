// Where vorlix-cli finds the genre file genre.ini: next to the program, as
// the window program reads it, then (on Linux) in <bin>/../share/vorlix
// beside the program's folder, wherever the install landed, and in the data
// folder compiled in (<prefix>/share/vorlix).
#pragma once

#include <string>
#include <vector>

namespace vorlix::cli {

struct GenreFile {
    std::string path;                    // empty when none of the places holds it
    std::vector<std::string> searched;   // every place looked at, in order
    // "genre.ini is missing (looked for at A and B)", for a failed lookup.
    std::string MissingText() const;
};

// The places a genre file is looked for, in order.
std::vector<std::string> GenreFilePlaces();
// The first of places that is a file (a link to one counts).
GenreFile FindGenreFile(const std::vector<std::string>& places = GenreFilePlaces());

}   // namespace vorlix::cli
