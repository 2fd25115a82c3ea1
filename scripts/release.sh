#!/usr/bin/env bash
# Makes the Windows release, dist/vorlix-<version>-win64.zip, from a clean
# build of its own (build/release): vorlix.exe, genre.ini and readme.txt at the
# top of the zip, and vorlix-cli.exe once the build has that program. The
# version is the one of the project line in CMakeLists.txt, read back from the
# header that the build generates from it.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${VORLIX_RELEASE_BUILD:-build/release}
dist=${VORLIX_DIST:-dist}

[ -n "${VORLIX_SKIP_DEPS:-}" ] || scripts/install-deps.sh

rm -rf "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLIX_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" >/dev/null
version=$(sed -n 's/^#define VORLIX_VERSION_TEXT "\(.*\)"$/\1/p' "$build/generated/vorlix/version.h")
if [ -z "$version" ]; then
    echo "release: no version in $build/generated/vorlix/version.h" >&2
    exit 1
fi

targets=(vorlix)
if cmake --build "$build" --target help | grep -q '^vorlix-cli:'; then
    targets+=(vorlix-cli)
fi
cmake --build "$build" -j "${VORLIX_JOBS:-$(nproc)}" --target "${targets[@]}"

stage="$build/zip"
mkdir -p "$stage"
x86_64-w64-mingw32-strip -o "$stage/vorlix.exe" "$build/vorlix.exe"
if [[ " ${targets[*]} " == *" vorlix-cli "* ]]; then
    cli=$(find "$build" -name vorlix-cli.exe -not -path '*/CMakeFiles/*' | head -1)
    if [ -z "$cli" ]; then
        echo "release: vorlix-cli was built but vorlix-cli.exe is not in $build" >&2
        exit 1
    fi
    x86_64-w64-mingw32-strip -o "$stage/vorlix-cli.exe" "$cli"
fi
cp res/genre.ini "$stage/genre.ini"
# Notepad on Japanese Windows takes a file without a byte order mark for code
# page 932: the readme, UTF-8 in the repository, gets the mark and CR LF.
{
    printf '\xEF\xBB\xBF'
    sed 's/\r$//; s/$/\r/' res/readme.txt
} >"$stage/readme.txt"

mkdir -p "$dist"
zipFile="$(realpath "$dist")/vorlix-$version-win64.zip"
rm -f "$zipFile"
(cd "$stage" && zip -q -X "$zipFile" -- *)
echo "$dist/vorlix-$version-win64.zip:"
unzip -Z1 "$zipFile" | sed 's/^/    /'
