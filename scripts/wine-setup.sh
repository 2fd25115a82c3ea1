# Shared by start.sh, test-windows.sh and screenshot.sh (sourced): the Windows
# build, a Wine prefix with the Japanese code page and font, and a virtual
# display. Expects to be sourced from the repository's top folder.

# The Windows build's folder; vorlix.exe and genre.ini land at its top.
VORLIX_WINDOWS_BUILD=${VORLIX_WINDOWS_BUILD:-build/windows}

# Builds the given targets of the Windows build.
vorlix_build_windows() {
    cmake -S . -B "$VORLIX_WINDOWS_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DVORLIX_WERROR=ON >/dev/null
    cmake --build "$VORLIX_WINDOWS_BUILD" -j 4 --target "$@"
}

# Wine's ANSI code page follows the locale: ja_JP.UTF-8 gives code page 932.
# The Mono and Gecko installers are switched off; they would open dialogs.
vorlix_wine_env() {
    export WINEPREFIX="$1"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
    unset LANGUAGE
}

# Puts Wine's Marlett into the prefix's font folder. Wine draws the buttons of
# the title bar, check boxes and combo boxes as Marlett characters ("r" is the
# close box); without that font they show as those letters. The distribution
# packages Wine's fonts in its data folder (fonts-wine), which this Wine never
# reads, and wineboot leaves C:\windows\Fonts empty; Wine does read that folder
# at every process start, so a copy there is all it takes (no registry value).
# A prefix without it still works: a missing font is said, not a failure.
vorlix_wine_symbol_font() {
    local fonts="$WINEPREFIX/drive_c/windows/Fonts" dir
    [ -f "$fonts/marlett.ttf" ] && return 0
    for dir in /usr/share/wine/fonts /usr/local/share/wine/fonts /opt/wine*/share/wine/fonts; do
        if [ -f "$dir/marlett.ttf" ]; then
            mkdir -p "$fonts" && cp "$dir/marlett.ttf" "$fonts/" && return 0
            echo "could not copy marlett.ttf into $fonts" >&2
            return 1
        fi
    done
    echo "Wine's marlett.ttf is missing (install fonts-wine); the title bar's buttons show letters" >&2
}

# Creates the prefix when it is new and gives it the symbol font (above). The
# dialogs ask for "ＭＳ Ｐゴシック", which Wine does not have, so the IPA Gothic
# fonts stand in for it. With the argument wine-frames, Wine draws the window frames itself, so that captions
# show on a display without a window manager; without it, the desktop's
# window manager does. Says what failed and gives 1 when a step fails.
vorlix_wine_prefix() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$WINEPREFIX" || return 1
        timeout 300 wine wineboot -i >/dev/null 2>&1 || { echo "wineboot failed in $WINEPREFIX" >&2; return 1; }
    fi
    vorlix_wine_symbol_font || return 1
    local key='HKCU\Software\Wine\Fonts\Replacements' frames='HKCU\Software\Wine\X11 Driver' font
    for font in "ＭＳ Ｐゴシック" "MS PGothic" "MS UI Gothic"; do
        wine reg add "$key" /v "$font" /d IPAPGothic /f >/dev/null 2>&1 ||
            { echo "could not set the font replacement for $font in $WINEPREFIX" >&2; return 1; }
    done
    for font in "ＭＳ ゴシック" "MS Gothic"; do
        wine reg add "$key" /v "$font" /d IPAGothic /f >/dev/null 2>&1 ||
            { echo "could not set the font replacement for $font in $WINEPREFIX" >&2; return 1; }
    done
    if [ "${1:-}" = wine-frames ]; then
        wine reg add "$frames" /v Decorated /d N /f >/dev/null 2>&1 ||
            { echo "could not make Wine draw the window frames in $WINEPREFIX" >&2; return 1; }
    elif wine reg query "$frames" /v Decorated >/dev/null 2>&1; then
        # Set by an earlier run on a virtual display; a new prefix has no such value.
        wine reg delete "$frames" /v Decorated /f >/dev/null 2>&1 ||
            { echo "could not give the window frames back to the window manager in $WINEPREFIX" >&2; return 1; }
    fi
    timeout 60 wineserver -w || true
}

# Starts a virtual display and sets DISPLAY; its process id is in VORLIX_XVFB_PID.
vorlix_start_xvfb() {
    local displayFile
    displayFile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayFile" >/dev/null 2>&1 &
    VORLIX_XVFB_PID=$!
    local i
    for i in $(seq 1 100); do
        [ -s "$displayFile" ] && break
        sleep 0.1
    done
    if [ ! -s "$displayFile" ]; then
        echo "Xvfb did not start" >&2
        rm -f "$displayFile"
        return 1
    fi
    export DISPLAY=":$(tr -d '[:space:]' <"$displayFile")"
    rm -f "$displayFile"
}

# Adds the end-to-end driver's closing line "N passed, N failed" (in the log
# given) to the caller's passed and failed counts; a driver that ended without
# it counts as one failure, with the end of the Wine log shown. Gives 1 then.
vorlix_add_driver_counts() {
    local closing
    closing=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$1" | tail -1)
    if [ -z "$closing" ]; then
        echo "FAIL the driver ended without its closing line"
        tail -20 "$2"
        failed=$((failed + 1))
        return 1
    fi
    passed=$((passed + $(echo "$closing" | cut -d' ' -f1)))
    failed=$((failed + $(echo "$closing" | cut -d' ' -f3)))
}

# A scratch folder for one run, in VORLIX_WORK; at exit the run's Wine server
# and virtual display are stopped and the folder removed.
vorlix_scratch_run() {
    VORLIX_WORK=$(mktemp -d)
    trap vorlix_end_scratch_run EXIT
}
vorlix_end_scratch_run() {
    timeout 30 wineserver -k >/dev/null 2>&1 || true
    [ -n "${VORLIX_XVFB_PID:-}" ] && kill "$VORLIX_XVFB_PID" 2>/dev/null
    rm -rf "$VORLIX_WORK"
}
