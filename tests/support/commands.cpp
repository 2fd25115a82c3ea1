/*
 * Runs shell commands through popen, and answers whether a tool is installed by running a small
 * probe command and testing for status 0.
 */
#include "support/commands.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace vorlix::testing {

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the quote is closed, \' added and a
            // new one opened: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

int RunCommand(const std::string& command, std::string& output) {
    output.clear();
    // The braces make the empty input apply to a whole list such as cd x && prog, not just its
    // last command.
    FILE* pipe = popen(("{ " + command + "; } </dev/null").c_str(), "r");
    if (pipe == nullptr) return -1;
    std::array<char, 4096> chunk;
    std::size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), got);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveCommand(const std::string& name) {
    std::string output;
    return RunCommand("command -v " + ShellQuote(name) + " >/dev/null 2>&1", output) == 0;
}

bool HavePhpGetId3() {
    std::string output;
    return RunCommand("php -r 'exit((@include \"getid3/getid3.php\") ? 0 : 1);' >/dev/null 2>&1", output) == 0;
}

}   // namespace vorlix::testing
