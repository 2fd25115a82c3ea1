#!/usr/bin/env bash
# The whole headless test suite once more, built with AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer (g++), in its own folder
# build/asan. Any finding stops the test that made it, so the run fails.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/asan
# VORLIX_JOBS caps the parallel builds and tests on a shared machine.
jobs=${VORLIX_JOBS:-$(nproc)}
# Findings abort at once; leaks are checked when each test program exits.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=report_objects=1

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ -DVORLIX_WERROR=ON \
    -DVORLIX_SANITIZE=ON -DVORLIX_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"
# Left out: the tests that run the program under strace at a given call. The
# leak check cannot run under a tracer (the program aborts at its exit), and
# the sanitizers' own system calls (AddressSanitizer writes to a pipe of its
# own) move the call numbers the tests aim at. They run in the plain suite;
# the fault sweep counts the calls itself and turns the leak check off, so it
# runs here too.
traced='^(Cli\.AFailedReadOfTheInputFailsTheRunAndLeavesNothing|Cli\.ARenameThatFailsLeavesNoPiece'
traced+='|CliRunOptions\.ProgressShowsOnATerminalAndOnAPipeOnlyWhenAsked'
traced+='|Cli\.AnInterruptedSplitLeavesNoTemporaryAndAKilledOneIsClearedByTheNextRun'
traced+='|ByteModeFailures\.AReadErrorNamesTheFileKeepsWholePiecesAndLeavesNoJoinedOutput'
traced+='|ByteModeFailures\.AnInterruptLeavesNoPieceAndNoTemporary'
traced+='|Cli\.APieceOfItsOwnTakesItsNameOnlyWholeAndOnlyANewOne'
traced+='|Cli\.WithoutTheSystemsRefusingRenameTheOutputsAreTheSame'
traced+='|TagWrites\.AnInterruptOfManyFilesLeavesEachOldOrNewAndNothingBesideThem)$'
ctest --test-dir "$build" --output-on-failure -j "$jobs" -E "$traced"
