#!/usr/bin/env bash
# Builds vorlix.exe (build/windows) and starts it under Wine with the Japanese
# code page. Uses the display of the session; without one, a virtual display
# is started and its name printed. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/wine-setup.sh

scripts/install-deps.sh
vorlix_build_windows vorlix
# A prefix of the project's own, so that the font settings stay out of ~/.wine.
vorlix_wine_env "${VORLIX_WINEPREFIX:-$PWD/build/wine-prefix}"

frames=""
if [ -z "${DISPLAY:-}" ]; then
    vorlix_start_xvfb
    trap 'kill "$VORLIX_XVFB_PID" 2>/dev/null' EXIT
    frames=wine-frames
    echo "No display: vorlix runs on the virtual display $DISPLAY (see scripts/screenshot.sh)."
fi
vorlix_wine_prefix $frames
echo "Starting $VORLIX_WINDOWS_BUILD/vorlix.exe; the list file vorlix.ini is kept next to it."
wine "$VORLIX_WINDOWS_BUILD/vorlix.exe" "$@"
