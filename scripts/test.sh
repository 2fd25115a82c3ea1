#!/usr/bin/env bash
# Runs every test: installs what is missing, builds, runs the headless suite,
# the sanitizer suite, short fuzz runs and the Windows program's end-to-end
# tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# VORLIX_JOBS caps the parallel builds and tests on a shared machine.
jobs=${VORLIX_JOBS:-$(nproc)}
# Warnings are errors here and in every step below: the test command is where
# they must not pass unnoticed (a user's own build does not stop on them).
cmake -S . -B build/host -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIX_WERROR=ON >/dev/null
cmake --build build/host -j "$jobs"
ctest --test-dir build/host --output-on-failure -j "$jobs"

# Every step must be there: a missing one fails the run instead of being skipped.
steps=(
    "scripts/test-sanitizers.sh"
    "scripts/fuzz.sh --short"
    "scripts/test-windows.sh"
    "scripts/test-release.sh"
)
for step in "${steps[@]}"; do
    script=${step%% *}
    if [ ! -x "$script" ]; then
        echo "FAIL $script is missing or not executable" >&2
        exit 1
    fi
    echo "== $step"
    $step
done
