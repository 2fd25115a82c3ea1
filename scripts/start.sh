#!/usr/bin/env bash
# Builds vorlix.exe (build/windows) and starts it under Wine with the Japanese
# code page. Uses the display of the session; without one (or one that cannot
# be reached), a virtual display is started and its name printed. Arguments go
# to the program.
#
# Only the package installation needs root: it runs through sudo when the user
# is not root. Started with sudo, the script installs as root and then builds
# and runs the program as the user who called sudo, on that user's display, so
# that the build, the Wine prefix and the list file stay that user's.
set -euo pipefail
cd "$(dirname "$0")/.."

say() { echo "start.sh: $*"; }
fail() {
    echo "start.sh: $*" >&2
    exit 1
}

if [ "$(id -u)" = 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ] && [ -z "${VORLIX_SKIP_DEPS:-}" ]; then
    say "installing what is missing (as root)"
    scripts/install-deps.sh || fail "the package installation failed"
    say "going on as $SUDO_USER"
    exec runuser -u "$SUDO_USER" -- env VORLIX_SKIP_DEPS=1 \
        ${DISPLAY:+DISPLAY="$DISPLAY"} ${XAUTHORITY:+XAUTHORITY="$XAUTHORITY"} \
        ${VORLIX_WINEPREFIX:+VORLIX_WINEPREFIX="$VORLIX_WINEPREFIX"} "$PWD/scripts/start.sh" "$@"
fi

. scripts/wine-setup.sh

if [ -z "${VORLIX_SKIP_DEPS:-}" ]; then
    say "installing what is missing"
    scripts/install-deps.sh || fail "the package installation failed"
fi

say "building $VORLIX_WINDOWS_BUILD/vorlix.exe"
vorlix_build_windows vorlix || fail "the build failed"

# A prefix of the project's own, so that the font settings stay out of ~/.wine.
prefix=${VORLIX_WINEPREFIX:-$PWD/build/wine-prefix}
if [ -e "$prefix" ] && [ "$(stat -c %u "$prefix")" != "$(id -u)" ]; then
    fail "the Wine prefix $prefix belongs to $(stat -c %U "$prefix"), not to $(id -un); Wine refuses it (remove it, or set VORLIX_WINEPREFIX)"
fi
vorlix_wine_env "$prefix"

frames=""
if [ -n "${DISPLAY:-}" ] && command -v xdpyinfo >/dev/null && ! xdpyinfo >/dev/null 2>&1; then
    say "the display $DISPLAY cannot be reached; using a virtual display instead"
    unset DISPLAY
fi
if [ -z "${DISPLAY:-}" ]; then
    vorlix_start_xvfb || fail "the virtual display did not start"
    # The prefix's Wine processes go before the display they are drawing on.
    trap 'timeout 30 wineserver -k >/dev/null 2>&1; kill "$VORLIX_XVFB_PID" 2>/dev/null' EXIT
    # No window manager there: Wine draws the frames and captions itself.
    frames=wine-frames
    say "no display: vorlix runs on the virtual display $DISPLAY (see it with: DISPLAY=$DISPLAY import -window root shot.png)"
else
    say "using the display $DISPLAY"
fi

say "preparing the Wine prefix $prefix (Japanese code page, IPA fonts)"
vorlix_wine_prefix $frames || fail "the Wine prefix could not be prepared"

say "starting $VORLIX_WINDOWS_BUILD/vorlix.exe; the list file vorlix.ini is kept next to it"
status=0
wine "$VORLIX_WINDOWS_BUILD/vorlix.exe" "$@" || status=$?
say "vorlix ended (status $status)"
exit "$status"
