/*
 * Builds one shell line that enters the folder and runs the program there, with standard error
 * sent to a file because the pipe of RunCommand carries standard output alone.
 */
#include "support/cli_run.h"

#include <fstream>
#include <iterator>

#include "support/commands.h"

namespace vorlix::testing {

CliRun RunCliIn(const std::filesystem::path& folder, const std::string& program, const std::string& arguments) {
    CliRun run;
    const std::filesystem::path errFile = folder / "stderr.txt";
    run.status = RunCommand("cd " + ShellQuote(folder.string()) + " && " + ShellQuote(program) + " " + arguments +
                                " 2>" + ShellQuote(errFile.string()),
                            run.out);
    // If cd fails, the program's redirection never happens; the stream then fails to open and err
    // stays empty.
    std::ifstream in(errFile);
    run.err.assign(std::istreambuf_iterator<char>(in), {});
    in.close();
    std::filesystem::remove(errFile);
    return run;
}

}   // namespace vorlix::testing
