// Running the programs of other makers that the tests check against (encoders,
// decoders, tag readers) through the shell.
#pragma once

#include <string>

namespace vorlix::testing {

// The text as one shell word, whatever it holds.
std::string ShellQuote(const std::string& text);
// Runs a shell command with no input; output gets its standard output (add
// " 2>&1" to the command for its errors too). Gives the exit status, -1 when
// it could not run or did not exit.
int RunCommand(const std::string& command, std::string& output);
// Whether a program of that name is on the search path.
bool HaveCommand(const std::string& name);
// Whether php runs with the getid3 library.
bool HavePhpGetId3();

}   // namespace vorlix::testing
