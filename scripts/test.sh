#!/usr/bin/env bash
# Runs every test: installs what is missing, builds, runs the headless suite,
# the sanitizer suite, short fuzz runs and the Windows program's end-to-end
# tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build/host -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/host -j "$jobs"
ctest --test-dir build/host --output-on-failure -j "$jobs"

for step in scripts/test-sanitizers.sh scripts/fuzz.sh scripts/test-windows.sh; do
    if [ -x "$step" ]; then
        echo "== $step"
        case "$step" in
            *fuzz.sh) "$step" --short ;;
            *) "$step" ;;
        esac
    fi
done
echo "== scripts/test-release.sh" && scripts/test-release.sh
