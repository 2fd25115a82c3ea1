#!/usr/bin/env bash
# Times vorlix-cli against its peers, side by side in one run: every task's
# contenders run in turns, one run each a round, each in a fresh folder with
# links to the inputs (pieces land next to them), warm cache; the median of
# the rounds is given, and each ratio is the peer's time over ours (above 1:
# ours is faster). The inputs are each one encode (so that their information
# frame is sound), made once and kept in the build folder:
#   a 1 GiB file (CBR 320 kb/s) and files of 100, 1 000 and 6 000 s (ABR 128,
#   the longest about 100 MB).
# The tasks and their targets:
#   cut --exact / --frames of 4 s at 10 s into 1 GiB  vs ffmpeg -ss -to -c copy (5x)
#                                                      and mp3splt -f -b (1x)
#   the same cut in the middle and 14 s before the end (no growth with the file past it)
#   split --frames --every 0.1 at 1 000, 10 000 and 60 000 pieces vs mp3splt -f -t (1x),
#                                                      the time per piece within 20 %
#   info of 1 GiB                                      vs cat FILE >/dev/null (0.9x)
#   join --frames of 10 pieces of 1 GiB                vs a 1 MiB read/write copy (0.95x), cat (0.9x)
#   split --exact --size 10000000 of 1 GiB and 100 MB  vs a 1 MiB read/write copy (0.95x), split -b (0.9x)
#   peak RSS of each of ours (under 16 MB, and 16 MB + 64 bytes a piece)
# Not part of the tests.
#   scripts/bench-cli.sh [rounds, default 5]
# VORLIX_BENCH_BUILD names the build folder (default build/bench);
# VORLIX_BENCH_BEFORE names another vorlix-cli (an older build) that runs
# beside this one in every task, so that before and after come from one run.
set -euo pipefail
cd "$(dirname "$0")/.."

[ -n "${VORLIX_SKIP_DEPS:-}" ] || scripts/install-deps.sh
runs=${1:-5}
build=${VORLIX_BENCH_BUILD:-build/bench}
before=${VORLIX_BENCH_BEFORE:-}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLIX_TESTS=OFF >/dev/null
cmake --build "$build" -j 4 --target vorlix-cli vorlix_rw_copy >/dev/null
cli=$PWD/$build/vorlix-cli
rwcopy=$PWD/$build/bench/vorlix_rw_copy
[ -z "$before" ] || before=$(realpath "$before")

data=$PWD/$build/bench-cli
mkdir -p "$data"

# encode NAME SECONDS LAME-OPTIONS...: pink noise with a slow swell, one encode.
encode() {
    local name=$1 seconds=$2
    shift 2
    [ -s "$data/$name" ] && return
    echo "making $name ($seconds s) ..."
    # Raw samples: a WAV header cannot give the length of more than 2 GiB.
    sox -R -n -r 44100 -c 2 -b 16 -e signed -t raw - synth "$seconds" pinknoise vol 0.5 tremolo 0.2 60 |
        lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian "$@" - "$data/$name.partial"
    mv "$data/$name.partial" "$data/$name"
}
encode big.mp3 26850 -b 320 -f   # 1 GiB and a little more
encode abr100.mp3 100 --abr 128
encode abr1000.mp3 1000 --abr 128
encode abr6000.mp3 6000 --abr 128
if [ ! -s "$data/parts/big-0010.mp3" ]; then
    rm -rf "$data/parts" && mkdir "$data/parts" && ln -s ../big.mp3 "$data/parts/big.mp3"
    "$cli" split --frames --parts 10 "$data/parts/big.mp3" >/dev/null
    rm "$data/parts/big.mp3"
fi
parts=$(for i in $(seq 10); do printf '%s/parts/big-%04d.mp3 ' "$data" "$i"; done)

work=$(mktemp -d "$data/run.XXXXXX")
trap 'rm -rf "$work"' EXIT

fresh() {
    cd "$data" && rm -rf "$work/out" && mkdir "$work/out" && cd "$work/out"
    local f
    for f in big abr100 abr1000 abr6000; do ln -s "$data/$f.mp3" "$f.mp3"; done
}

# seconds NAME: the decoded length of an input, as info reports it.
seconds() { "$cli" --json info "$data/$1" | sed -n 's/^  "duration": \([0-9.]*\),*/\1/p'; }

# The older build's label beside one of ours.
before_label() { [ "$1" = vorlix-cli ] && echo before || echo "$1, before"; }

declare -A median
labels=()
# race TITLE LABEL COMMAND [LABEL COMMAND]...: the commands in turns, $runs
# rounds; a command given as "VORLIX args" runs as this build's vorlix-cli
# and, when there is one, as the older build's (labelled "before").
race() {
    local title=$1 i r t0 t1
    shift
    labels=()
    local commands=()
    while [ $# -gt 0 ]; do
        if [[ $2 == VORLIX* ]]; then
            labels+=("$1") && commands+=("$cli${2#VORLIX}")
            [ -z "$before" ] || { labels+=("$(before_label "$1")") && commands+=("$before${2#VORLIX}"); }
        else
            labels+=("$1") && commands+=("$2")
        fi
        shift 2
    done
    local times=()
    for ((r = 0; r < runs; r++)); do
        for i in "${!labels[@]}"; do
            fresh
            t0=$EPOCHREALTIME
            eval "${commands[$i]}" >/dev/null 2>&1 || { echo "failed: ${commands[$i]}" >&2; exit 1; }
            t1=$EPOCHREALTIME
            times[i]+=" $(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')"
        done
    done
    cd "$data"
    echo "$title"
    for i in "${!labels[@]}"; do
        median[${labels[$i]}]=$(printf '%s\n' ${times[$i]} | sort -g |
            awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
        printf '  %-34s %9.4f s\n' "${labels[$i]}" "${median[${labels[$i]}]}"
    done
}

# ratio PEER TARGET: the peer's time over ours (and over the older build's).
ratio() {
    local peer=$1 target=$2 who
    for who in vorlix-cli ${before:+before}; do
        awk -v p="${median[$peer]}" -v o="${median[$who]}" -v t="$target" -v peer="$peer" -v who="$who" 'BEGIN {
            r = p / o
            printf "  ratio %s / %s: %.2f (target %s or more)%s\n", peer, who, r, t, (r >= t ? "" : "  SHORT")
        }'
    done
}

# rss COMMAND...: the peak resident memory in KiB of one run, in a fresh folder.
rss() {
    fresh
    /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1
    cd "$data"
    cat "$work/rss"
}

# memory ARGS...: the peak RSS of ours and the older build's on one task.
memory() {
    local who line=""
    for who in "$cli" $before; do
        line+=$(printf ' %s %d KiB' "$([ "$who" = "$cli" ] && echo vorlix-cli || echo before)" "$(rss "$who" "$@")")
    done
    echo "  peak RSS:$line"
}

big=$(seconds big.mp3)
printf 'big.mp3: %d bytes, %.0f s; abr6000.mp3: %d bytes\n' "$(stat -c %s "$data/big.mp3")" "$big" \
    "$(stat -c %s "$data/abr6000.mp3")"
[ -z "$before" ] || echo "before: $before"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $runs rounds"
cat "$data"/*.mp3 "$data"/parts/*.mp3 >/dev/null   # in the page cache for every contender

# The cuts: 4 s at 10 s, in the middle, and ending 10 s before the end.
mid=$(awk -v s="$big" 'BEGIN { printf "%.3f", s / 2 }')
late=$(awk -v s="$big" 'BEGIN { printf "%.3f", s - 14 }')
mmss() { awk -v s="$1" 'BEGIN { printf "%d.%05.2f", int(s / 60), s - 60 * int(s / 60) }'; }
for mode in exact frames; do
    race "cut --$mode, 4 s at 10 s into big.mp3" \
        vorlix-cli "VORLIX cut --$mode --from 10 --to 14 big.mp3" \
        ffmpeg "ffmpeg -nostdin -loglevel error -ss 10 -to 14 -i big.mp3 -c copy cut.mp3" \
        mp3splt "mp3splt -q -f -b big.mp3 0.10 0.14"
    ratio ffmpeg 5
    ratio mp3splt 1
    memory cut --$mode --from 10 --to 14 big.mp3
    declare -A near=()
    for who in vorlix-cli ${before:+before}; do near[$who]=${median[$who]}; done
    race "cut --$mode, 4 s in the middle and 4 s ending 10 s before the end of big.mp3" \
        middle "VORLIX cut --$mode --from $mid --to $(awk -v m="$mid" 'BEGIN { print m + 4 }') big.mp3" \
        end "VORLIX cut --$mode --from $late --to $(awk -v m="$late" 'BEGIN { print m + 4 }') big.mp3" \
        "mp3splt end" "mp3splt -q -f -b big.mp3 $(mmss "$late") $(mmss "$(awk -v m="$late" 'BEGIN { print m + 4 }')")"
    for who in vorlix-cli ${before:+before}; do
        suffix=$([ "$who" = before ] && echo ", before" || true)
        awk -v a="${near[$who]}" -v m="${median[middle$suffix]}" -v e="${median[end$suffix]}" -v w="$who" 'BEGIN {
            printf "  %s: middle / start %.2f, end / start %.2f\n", w, m / a, e / a }'
    done
done

# Many pieces: 0.1 s each, of files of 100, 1 000 and 6 000 s.
declare -A perPiece=()
for n in 100 1000 6000; do
    pieces=$((n * 10))
    race "split --frames --every 0.1 of abr$n.mp3 ($pieces pieces)" \
        vorlix-cli "VORLIX split --frames --every 0.1 abr$n.mp3" \
        mp3splt "mp3splt -q -f -t 0.00.10 abr$n.mp3"
    ratio mp3splt 1
    for who in "${labels[@]}"; do
        perPiece[$who,$n]=$(awk -v t="${median[$who]}" -v p="$pieces" 'BEGIN { print t / p * 1e6 }')
    done
    printf '  time a piece: %s\n' "$(for who in "${labels[@]}"; do printf '%s %.1f us  ' "$who" "${perPiece[$who,$n]}"; done)"
    memory split --frames --every 0.1 abr$n.mp3
done
for who in vorlix-cli ${before:+before} mp3splt; do
    awk -v a="${perPiece[$who,100]}" -v b="${perPiece[$who,1000]}" -v c="${perPiece[$who,6000]}" -v w="$who" 'BEGIN {
        lo = a; hi = a; if (b < lo) lo = b; if (c < lo) lo = c; if (b > hi) hi = b; if (c > hi) hi = c
        printf "  %s: time a piece at 60 000 / at 1 000 pieces %.2f, largest / smallest %.2f (target 1.20 or less)%s\n",
            w, c / a, hi / lo, (hi / lo <= 1.2 ? "" : "  SHORT") }'
done

race "info of big.mp3" \
    vorlix-cli "VORLIX info big.mp3" \
    cat "cat big.mp3 >/dev/null"
ratio cat 0.9
memory info big.mp3

race "join --frames of the 10 pieces of big.mp3" \
    vorlix-cli "VORLIX join --frames -o joined.mp3 $parts" \
    "read/write copy" "$rwcopy 0 joined.mp3 $parts" \
    cat "cat $parts >joined.mp3"
ratio "read/write copy" 0.95
ratio cat 0.9
memory join --frames -o joined.mp3 $parts

for input in big.mp3 abr6000.mp3; do
    race "split --exact --size 10000000 of $input" \
        vorlix-cli "VORLIX split --exact --size 10000000 $input" \
        "read/write copy" "$rwcopy 10000000 piece- $input" \
        "split -b" "split -b 10000000 $input piece-"
    ratio "read/write copy" 0.95
    ratio "split -b" 0.9
    memory split --exact --size 10000000 $input
done
