#!/usr/bin/env bash
# Times vorlix-cli's frame mode against other tools, side by side in one run,
# on a VBR file of about 100 MB (copies of one lame-encoded file, joined):
#   split --frames --size 1000000   against  split -b 1000000   (target: ratio 0.9 or more)
#   split --frames --every SECONDS  against  mp3splt -f -t      (same pieces; target: ratio 2 or more)
#   split --exact --every 60        against  split --frames --every 60   (target: ratio 0.8 or more)
#                                   and      mp3splt -f -b -t 1.0        (its gapless mode; target: ratio 2 or more)
# Each ratio is the other tool's time over ours (the best of several runs);
# the peak resident memory of each is printed too. Not part of the tests.
#   scripts/bench-cli.sh [runs]
# VORLIX_BENCH_BUILD names the build folder (default build/bench).
set -euo pipefail
cd "$(dirname "$0")/.."

[ -n "${VORLIX_SKIP_DEPS:-}" ] || scripts/install-deps.sh
runs=${1:-5}
build=${VORLIX_BENCH_BUILD:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLIX_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target vorlix-cli >/dev/null
cli=$PWD/$build/vorlix-cli

# The input is made once and kept in the build folder.
data=$PWD/$build/bench-cli
input=$data/vbr-100mb.mp3
mkdir -p "$data"
if [ ! -s "$input" ]; then
    echo "making $input ..."
    sox -R -n -r 44100 -c 2 -b 16 "$data/source.wav" synth 180 pinknoise vol 0.5 tremolo 0.2 60
    lame --quiet -V 2 "$data/source.wav" "$data/one.mp3"
    rm -f "$data/source.wav"
    copies=$(( 100000000 / $(stat -c %s "$data/one.mp3") + 1 ))
    for _ in $(seq "$copies"); do cat "$data/one.mp3"; done >"$input.partial"
    mv "$input.partial" "$input"
fi

work=$(mktemp -d "$data/run.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Best wall time in seconds of a command run in a fresh folder each time,
# which holds a link to the input (pieces land next to it).
best() {
    local best="" t0 t1 t
    for _ in $(seq "$runs"); do
        rm -rf "$work/out" && mkdir "$work/out" && cd "$work/out" && ln -s "$input" in.mp3
        t0=$EPOCHREALTIME
        "$@" >/dev/null || { echo "failed: $*" >&2; exit 1; }
        t1=$EPOCHREALTIME
        cd - >/dev/null
        t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
        if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
    done
    echo "$best"
}

# Peak resident memory in KiB of one run of a command, in a fresh folder as above.
peak_rss() {
    local rss
    rm -rf "$work/out" && mkdir "$work/out" && cd "$work/out" && ln -s "$input" in.mp3
    rss=$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1)
    cd - >/dev/null
    echo "$rss"
}

size=$(stat -c %s "$input")
minutes=$("$cli" --json info "$input" | sed -n 's/^  "duration": \([0-9.]*\),*/\1/p' | awk '{ print $1 / 60 }')
printf 'input: %s, %d bytes, %.1f minutes\n' "$input" "$size" "$minutes"
cat "$input" >/dev/null  # in the page cache for every contender

ours=$(best "$cli" split --frames --size 1000000 in.mp3)
theirs=$(best split -b 1000000 in.mp3 piece-)
printf '%-44s %8.3f s\n' "vorlix-cli split --frames --size 1000000" "$ours" "split -b 1000000" "$theirs"
printf '  ratio split / vorlix-cli: %.2f (target 0.9 or more)\n' "$(awk -v a="$theirs" -v b="$ours" 'BEGIN { print a / b }')"

ours=$(best "$cli" split --frames --every 60 in.mp3)
theirs=$(best mp3splt -q -f -t 1.0 in.mp3)
printf '%-44s %8.3f s\n' "vorlix-cli split --frames --every 60" "$ours" "mp3splt -f -t 1.0" "$theirs"
printf '  ratio mp3splt / vorlix-cli: %.2f (target 2 or more)\n' "$(awk -v a="$theirs" -v b="$ours" 'BEGIN { print a / b }')"

printf 'peak RSS of vorlix-cli split --frames --size 1000000: %d KiB\n' "$(peak_rss "$cli" split --frames --size 1000000 in.mp3)"

# Sample-exact pieces against frame pieces and against mp3splt's gapless mode,
# all cut every minute.
exact=$(best "$cli" split --exact --every 60 in.mp3)
frames=$(best "$cli" split --frames --every 60 in.mp3)
theirs=$(best mp3splt -q -f -b -t 1.0 in.mp3)
printf '%-44s %8.3f s  %8d KiB\n' \
    "vorlix-cli split --exact --every 60" "$exact" "$(peak_rss "$cli" split --exact --every 60 in.mp3)" \
    "vorlix-cli split --frames --every 60" "$frames" "$(peak_rss "$cli" split --frames --every 60 in.mp3)" \
    "mp3splt -f -b -t 1.0" "$theirs" "$(peak_rss mp3splt -q -f -b -t 1.0 in.mp3)"
printf '  ratio --frames / --exact: %.2f (target 0.8 or more)\n' "$(awk -v a="$frames" -v b="$exact" 'BEGIN { print a / b }')"
printf '  ratio mp3splt -f -b / --exact: %.2f (target 2 or more)\n' "$(awk -v a="$theirs" -v b="$exact" 'BEGIN { print a / b }')"

# Four copies of the input joined: the join subcommand against cat.
ours=$(best "$cli" join -o joined.mp3 in.mp3 in.mp3 in.mp3 in.mp3)
theirs=$(best sh -c 'cat in.mp3 in.mp3 in.mp3 in.mp3 >joined.mp3')
printf '%-44s %8.3f s\n' "vorlix-cli join (4 inputs)" "$ours" "cat (4 inputs)" "$theirs"
printf '  ratio cat / vorlix-cli: %.2f\n' "$(awk -v a="$theirs" -v b="$ours" 'BEGIN { print a / b }')"
