// End-to-end driver: starts the real vorlix.exe, works its windows from
// outside as a user would (texts, check box, buttons, message boxes, the
// file-open dialog) and checks the files it writes. Runs under the same
// system as the program (Wine on Linux); every text is UTF-8, as the program's.
//
//   driver.exe <folder of vorlix.exe and genre.ini> <work folder> [case ...]
//
// Each case gets a folder of its own with copies of the program and the genre
// file. Prints one line per case and the closing line "N passed, N failed".
// Cases that need faults from outside (E2E_NAMED_CASE) run only when named.
#include "tests/e2e/e2e_support.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace vorlix::e2e;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: driver <program folder> <work folder> [case ...]\n");
        return 2;
    }
    const std::string programFolder = argv[1];
    const std::string workFolder = argv[2];
    std::vector<std::string> wanted(argv + 3, argv + argc);

    int passed = 0;
    int failed = 0;
    for (const TestCase& test : AllCases()) {
        if (wanted.empty() && test.onlyWhenNamed) continue;
        if (!wanted.empty()) {
            bool chosen = false;
            for (const auto& name : wanted) chosen = chosen || name == test.name;
            if (!chosen) continue;
        }
        const CaseResult result = RunCase(test, programFolder, workFolder);
        if (result.failures.empty()) {
            ++passed;
            std::printf("ok   %s\n", test.name);
        } else {
            ++failed;
            std::printf("FAIL %s\n", test.name);
            for (const auto& failure : result.failures) std::printf("     %s\n", failure.c_str());
        }
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 && passed > 0 ? 0 : 1;
}
