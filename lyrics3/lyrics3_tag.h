// The one in-memory Lyrics3 tag: 200 field slots, 8 of them built in.
#pragma once

#include <cstdint>

namespace vorlix {

struct Lyrics3Tag {
    // ... fields and slots: see the lyrics3 sources
    bool Read(const char* path);
    void Write(const char* path);
};

extern Lyrics3Tag lyrics3Tag;

}  // namespace vorlix
