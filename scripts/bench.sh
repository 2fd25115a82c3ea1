#!/usr/bin/env bash
# Builds the copy-speed benchmark (Release) and runs it in a temporary folder,
# which is removed afterwards: join vs cat, split with the sync check vs
# split -b, compare vs cmp, on a 512 MiB file of MP3-like frames.
#   scripts/bench.sh [size in MiB] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLIX_TESTS=OFF >/dev/null
cmake --build build/bench -j "$jobs" --target vorlix_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/bench/bench/vorlix_bench "$work" "${1:-512}" "${2:-5}"
