#!/usr/bin/env bash
# The Windows release as a user gets it: makes the zip with scripts/release.sh,
# checks what it holds, the manifest and the version information of its
# vorlix.exe, then unpacks it and runs that vorlix.exe under Wine through the
# end-to-end driver. Prints "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/wine-setup.sh

[ -n "${VORLIX_SKIP_DEPS:-}" ] || scripts/install-deps.sh || exit 1

passed=0
failed=0
check() {   # check <what> <command...>: one line per check
    local what=$1
    shift
    if "$@"; then
        echo "ok   $what"
        passed=$((passed + 1))
    else
        echo "FAIL $what"
        failed=$((failed + 1))
    fi
}
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
    exit
}

release_build=${VORLIX_RELEASE_BUILD:-build/release}
dist=${VORLIX_DIST:-dist}
# The version as the project line states it, independently of the build.
version=$(sed -n 's/^project(vorlix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zipFile="$dist/vorlix-$version-win64.zip"

vorlix_scratch_run
work=$VORLIX_WORK
unpacked="$work/unpacked"

rm -f "$zipFile"
if ! VORLIX_SKIP_DEPS=1 scripts/release.sh >"$work/release.log" 2>&1; then
    echo "FAIL scripts/release.sh"
    # The failing build steps, or the end of the output.
    if grep -q '^FAILED:' "$work/release.log"; then
        grep -A8 '^FAILED:' "$work/release.log" | head -40
    else
        tail -20 "$work/release.log"
    fi
    failed=$((failed + 1))
    finish
fi
check "the release is $zipFile" test -f "$zipFile"
[ -f "$zipFile" ] || finish

expected="genre.ini readme.txt vorlix.exe"
if cmake --build "$release_build" --target help | grep -q '^vorlix-cli:'; then
    expected="$expected vorlix-cli.exe"
fi
listed=$(unzip -Z1 "$zipFile" | sort | tr '\n' ' ')
check "the zip holds exactly: $expected" test "$listed" = "$(echo "$expected" | tr ' ' '\n' | sort | tr '\n' ' ')"
unzip -q "$zipFile" -d "$unpacked"
exe="$unpacked/vorlix.exe"

check "genre.ini is the repository's" cmp -s "$unpacked/genre.ini" res/genre.ini

# readme.txt: UTF-8 with a byte order mark and CR LF, so that Notepad on
# Japanese Windows does not take it for code page 932; otherwise the text of
# res/readme.txt.
readme="$unpacked/readme.txt"
check "readme.txt starts with the UTF-8 byte order mark" \
    test "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" = efbbbf
# grep counts an unended last line too, wc -l only ended ones.
check "every line of readme.txt ends with CR LF" test "$(grep -c $'\r$' "$readme")" = "$(wc -l <"$readme")"
check "readme.txt is res/readme.txt" \
    cmp -s <(tail -c +4 "$readme" | sed 's/\r$//') res/readme.txt
check "readme.txt is valid UTF-8" iconv -f UTF-8 -t UTF-8 "$readme" -o /dev/null

# The resources of the zip's vorlix.exe, as the resource compiler reads them back.
resources="$work/resources.rc"
x86_64-w64-mingw32-windres -i "$exe" -O rc -o "$resources"
# The manifest: resource type 24 (RT_MANIFEST), id 1, its quoted lines unquoted.
manifest="$work/manifest.xml"
sed -n '/^1 24 \/\* RT_MANIFEST \*\/$/,/^END$/p' "$resources" | sed -n 's/^  "\(.*\)"$/\1/p' \
    | sed 's/\\n$//; s/""/"/g' >"$manifest"
check "the manifest is resource 24, id 1, and well-formed XML" \
    eval 'test -s "$manifest" && xmllint --noout "$manifest"'
value() {   # value <element> <attribute or empty>: the text or attribute of the element
    local path="//*[local-name()='$1']"
    [ -n "$2" ] && path="$path/@$2"
    xmllint --xpath "string(($path)[1])" "$manifest" 2>/dev/null
}
controls="//*[local-name()='dependentAssembly']/*[local-name()='assemblyIdentity']"
check "the manifest asks for common controls 6" test "$(xmllint --xpath \
    "string($controls[@name='Microsoft.Windows.Common-Controls']/@version)" "$manifest" 2>/dev/null)" = 6.0.0.0
check "the manifest declares system DPI awareness" \
    test "$(value dpiAware '')" = true -a "$(value dpiAwareness '')" = system
check "the manifest lists Windows 10 and 11" \
    test "$(value supportedOS Id)" = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
check "the manifest runs asInvoker" test "$(value requestedExecutionLevel level)" = asInvoker

numbers="$(echo "$version" | cut -d. -f1), $(echo "$version" | cut -d. -f2), 0, 0"
for line in "FILEVERSION $numbers" "PRODUCTVERSION $numbers" 'BLOCK "041104B0"' \
    "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
    'VALUE "ProductName", "vorlix"' 'VALUE "OriginalFilename", "vorlix.exe"' \
    'VALUE "Translation", 0x411, 1200'; do
    check "the version information has $line" grep -qxF "$line" <(sed 's/^ *//' "$resources")
done
# The description as Explorer reads it: a UTF-16 string after its key in the
# resource section's bytes (the key is padded to 32 bits).
utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 -v | tr -d ' \n'; }
x86_64-w64-mingw32-objcopy -O binary --only-section=.rsrc "$exe" "$work/rsrc.bin"
description="MP3ファイルの結合・分割・タグ編集ツール"
check "the version information describes the program in Japanese" \
    grep -qE "$(utf16 FileDescription)0000(0000)?$(utf16 "$description")0000" \
    <(od -An -tx1 -v "$work/rsrc.bin" | tr -d ' \n')

# The zip's vorlix.exe under Wine: the driver copies the program and the
# genre file of the folder it is given into each case's folder, and places its
# status hook from there.
if ! vorlix_build_windows vorlix_e2e_driver >/dev/null; then
    echo "FAIL the end-to-end driver does not build"
    failed=$((failed + 1))
    finish
fi
cp "$VORLIX_WINDOWS_BUILD/vorlix_e2e_hook.dll" "$unpacked/"
vorlix_wine_env "$work/prefix"
if ! vorlix_start_xvfb || ! vorlix_wine_prefix; then
    echo "FAIL no Wine prefix"
    failed=$((failed + 1))
    finish
fi
if [ -f "$unpacked/vorlix-cli.exe" ]; then
    cliVersion=$(timeout 120 wine "$unpacked/vorlix-cli.exe" --version 2>/dev/null | tr -d '\r')
    check "the zip's vorlix-cli.exe starts and gives the version $version" test "$cliVersion" = "$version"
fi
mkdir -p "$work/cases"
# The title and the fields of the main dialog, and the tag editor's genre
# list filled from the zip's genre.ini.
timeout 300 wine "$VORLIX_WINDOWS_BUILD/vorlix_e2e_driver.exe" "$(winepath -w "$unpacked")" \
    "$(winepath -w "$work/cases")" title_fields_and_close_box tag_editor_edit_write_and_read_back \
    2>"$work/wine.log" | tr -d '\r' | sed 's/^\(ok  \|FAIL\)/\1 zip:/' \
    | tee "$work/driver.log" | grep -vE '^[0-9]+ passed, [0-9]+ failed$'
if vorlix_add_driver_counts "$work/driver.log" "$work/wine.log"; then
    # A renamed case would otherwise run nothing and go unnoticed.
    check "the driver ran both cases on the zip's program" test "$(grep -cE '^(ok  |FAIL) zip:' "$work/driver.log")" = 2
fi
finish
