#!/usr/bin/env bash
# Makes docs/screenshot.png: the main window of vorlix.exe as it runs under
# Wine with the Japanese code page and font, on a virtual display, with a small
# prepared list. Run again whenever the templates change.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/wine-setup.sh

[ -n "${VORLIX_SKIP_DEPS:-}" ] || scripts/install-deps.sh
vorlix_build_windows vorlix

vorlix_scratch_run
work=$VORLIX_WORK

vorlix_wine_env "$work/prefix"
vorlix_start_xvfb
vorlix_wine_prefix wine-frames

mkdir -p "$work/app"
cp "$VORLIX_WINDOWS_BUILD/vorlix.exe" "$VORLIX_WINDOWS_BUILD/genre.ini" "$work/app/"
# The list file is in code page 932, with CR LF.
printf 'C:\\音楽\\ライブ\\01 オープニング.mp3\r\nC:\\音楽\\ライブ\\02 夜明け.mp3\r\n' \
    | iconv -f UTF-8 -t CP932 >"$work/app/vorlix.ini"

(cd "$work/app" && wine vorlix.exe >/dev/null 2>&1 &)
window=""
for _ in $(seq 1 200); do
    window=$(xdotool search --onlyvisible --name '^vorlix 1\.72' 2>/dev/null | head -1) || true
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "the main window did not appear" >&2
    exit 1
fi
eval "$(xdotool getwindowgeometry --shell "$window")"
# The dialog paints its controls after it shows: take pictures until two in a
# row are alike.
previous=""
for i in $(seq 1 50); do
    sleep 0.2
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/shot$i.png"
    if [ -n "$previous" ] && compare -metric AE "$previous" "$work/shot$i.png" null: 2>/dev/null; then
        break
    fi
    previous="$work/shot$i.png"
done
mkdir -p docs
cp "$work/shot$i.png" docs/screenshot.png
echo "docs/screenshot.png: ${WIDTH}x${HEIGHT}"
