#!/usr/bin/env bash
# The Windows build's speed under Wine: builds, with MinGW-w64, a console
# program that calls our operations and a plain Win32 program that does the
# same bytes with CreateFile, ReadFile and WriteFile in 1 MiB blocks, and runs
# both in one scratch prefix on MP3-like frames: join of 4 files, split at
# 1000000 with the sync check, comparison of two equal files. Each run is
# timed inside its process (Wine's start-up is not counted); the sides
# alternate, outputs are removed and written back before each run. Prints the
# medians and the ratio plain / ours, and fails when the sides' bytes differ.
# It is not a test.
#   scripts/bench-wine.sh [size in MiB, default 512] [runs, default 5]
# VORLIX_BENCH_BEFORE_EXE names a vorlix_wine_bench.exe of an older build that
# runs as a third side in every task, so that before and after come from one run.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/wine-setup.sh

size=${1:-512}
runs=${2:-5}

[ -n "${VORLIX_SKIP_DEPS:-}" ] || scripts/install-deps.sh
vorlix_build_windows vorlix_wine_bench plain_win32_bench >/dev/null

# In memory when the machine has room: the disk's write-back of earlier runs'
# output otherwise swings a join's time by a factor of two either way, and what
# is measured here is the time each side spends in Wine and the system calls.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] &&
    [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt $((size * 1024 * 8)) ]; then
    export TMPDIR=/dev/shm
fi
vorlix_scratch_run
work=$VORLIX_WORK
vorlix_wine_env "$work/prefix"
# Called in conditions: the parts may fail a step (a key to delete that is not there) by design.
vorlix_start_xvfb || exit 1
vorlix_wine_prefix || exit 1
wineserver -p   # one server for every run, stopped at exit

ours_exe="$VORLIX_WINDOWS_BUILD/bench/vorlix_wine_bench.exe"
plain_exe="$VORLIX_WINDOWS_BUILD/bench/plain_win32_bench.exe"
before_exe=${VORLIX_BENCH_BEFORE_EXE:+$(realpath "$VORLIX_BENCH_BEFORE_EXE")}
sides="ours plain${before_exe:+ before}"
data="$work/data"
mkdir -p "$data/split-ours" "$data/split-plain" "$data/split-before"
w=$(winepath -w "$data")

echo "building $size MiB of frames ..."
timeout 900 wine "$ours_exe" make "$w" "$size" >/dev/null
[ -z "$before_exe" ] || ln "$data/split-ours/frames.mp3" "$data/split-before/frames.mp3"
total=$((size * 1048576))
parts=("$w\\part1.mp3" "$w\\part2.mp3" "$w\\part3.mp3" "$w\\part4.mp3")

# Runs one side of a task; its output is left in $work/out.
ours() { timeout 900 wine "$ours_exe" "$@" | tr -d '\r' >"$work/out"; }
plain() { timeout 900 wine "$plain_exe" "$@" | tr -d '\r' >"$work/out"; }
before() { timeout 900 wine "$before_exe" "$@" | tr -d '\r' >"$work/out"; }
seconds() { sed -n 's/^seconds //p' "$work/out"; }

wrong=0
fail() {
    echo "$1" >&2
    wrong=1
}

run_join() {
    rm -f "$data/joined-$1.mp3"
    sync
    "$1" join "$w\\joined-$1.mp3" "${parts[@]}"
    cmp -s "$data/joined-$1.mp3" "$data/frames.mp3" || fail "join: $1 gave other bytes"
}
run_split() {
    find "$data/split-$1" -name 'frames-*' -delete
    sync
    if [ "$1" != plain ]; then
        "$1" split "$w\\split-$1\\frames.mp3"
    else
        plain split "$w\\frames.mp3" "$w\\split-plain"
    fi
}
check_split() {
    cat "$data"/split-ours/frames-*.mp3 | cmp -s - "$data/frames.mp3" || fail "split: our pieces are not the input"
    diff -rq --exclude=frames.mp3 "$data/split-ours" "$data/split-plain" >/dev/null ||
        fail "split: the sides' pieces differ"
    [ -z "$before_exe" ] || diff -rq "$data/split-ours" "$data/split-before" >/dev/null ||
        fail "split: the older build's pieces differ"
}
run_compare() {
    sync
    "$1" compare "$w\\frames-copy.mp3" "$w\\frames.mp3"
    grep -qx "same 1 count $total" "$work/out" || fail "compare: $1 gave $(grep same "$work/out")"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

echo "$runs runs each, median seconds inside the process; ratio = plain / ours (target: at least 0.90)"
if [ -n "$before_exe" ]; then
    printf '%-34s %10s %10s %7s %10s %7s\n' task ours plain ratio before "ratio before"
else
    printf '%-34s %10s %10s %7s\n' task ours plain ratio
fi
lowest=
for task in join split compare; do
    for side in $sides; do : >"$work/$side.times"; done
    order=$sides
    for r in $(seq 1 "$runs"); do
        # Turn which side goes first each round, so that none always meets a fresher cache.
        for side in $order; do
            "run_$task" "$side"
            seconds >>"$work/$side.times"
        done
        order="${order#* } ${order%% *}"
        [ "$task" = split ] && check_split
    done
    o=$(median <"$work/ours.times")
    p=$(median <"$work/plain.times")
    ratio=$(awk -v o="$o" -v p="$p" 'BEGIN { printf "%.2f", p / o }')
    case $task in
        join) name="join of 4 files" ;;
        split) name="split at 1000000, sync check on" ;;
        compare) name="compare of two equal files" ;;
    esac
    if [ -n "$before_exe" ]; then
        b=$(median <"$work/before.times")
        printf '%-34s %10.3f %10.3f %7s %10.3f %7s\n' "$name" "$o" "$p" "$ratio" "$b" \
            "$(awk -v b="$b" -v p="$p" 'BEGIN { printf "%.2f", p / b }')"
    else
        printf '%-34s %10.3f %10.3f %7s\n' "$name" "$o" "$p" "$ratio"
    fi
    lowest=$(awk -v a="${lowest:-$ratio}" -v b="$ratio" 'BEGIN { print (b < a ? b : a) }')
done
cmp -s "$data/joined-ours.mp3" "$data/joined-plain.mp3" || fail "join: the sides' outputs differ"
echo "lowest ratio $lowest"
[ "$wrong" -eq 0 ] || { echo "some output was wrong" >&2; exit 1; }
