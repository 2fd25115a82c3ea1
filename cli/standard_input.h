// "-" as a file to read (info, header, dump, tag): standard input, spooled
// once to a temporary file, since the trailing tags are at its end and the
// readers seek. The spool lies in a staging folder of the temporary folder
// (base/new_file.h), removed at the end of the run and on an interrupt.
#pragma once

#include <string>

namespace vorlix::cli {

// The path to read file by: the spool for "-", the file itself otherwise.
// Empty after a failure to spool, the reason in error. Safe from any thread.
std::string ReadablePath(const std::string& file, std::string& error);

}   // namespace vorlix::cli
