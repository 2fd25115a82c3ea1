// A file that an operation could not open, read or write, with the cause.
#pragma once

#include <string>

#include "base/native_file.h"

namespace vorlix {

struct FileFailure {
    std::string path;
    FileError error;
    bool operator==(const FileFailure&) const = default;
};

}   // namespace vorlix
