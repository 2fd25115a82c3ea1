#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan) and runs them all
# in parallel, each for the same time, starting from its seed corpus.
#   scripts/fuzz.sh --short        about a minute per target (part of the test command)
#   scripts/fuzz.sh --seconds N    N seconds per target
#   scripts/fuzz.sh ... TARGET...  only the named targets (e.g. lyrics3_read)
# Prints the executions of every target; exits non-zero when a target finds
# anything (the input is kept under build/fuzz/findings/<target>/) or fails to build.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
targets=()
while (($#)); do
    case "$1" in
        --short) seconds=60 ;;
        --seconds) seconds="$2"; shift ;;
        -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
        *) targets+=("$1") ;;
    esac
    shift
done
if ((${#targets[@]} == 0)); then
    for source in fuzz/fuzz_*.cpp; do
        name=$(basename "$source" .cpp)
        name=${name#fuzz_}
        [ "$name" = support ] || targets+=("$name")
    done
fi

build=build/fuzz
mkdir -p "$build"
# The build's output is shown only when it fails.
if ! { CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVORLIX_FUZZ=ON -DVORLIX_TESTS=OFF -DVORLIX_WERROR=ON &&
       cmake --build "$build" -j "${VORLIX_JOBS:-$(nproc)}" --target $(printf 'fuzz_%s ' "${targets[@]}"); } >"$build/build.log" 2>&1; then
    cat "$build/build.log"
    echo "fuzz targets failed to build" >&2
    exit 1
fi

# Larger inputs where the reader has limits to cross (windows, buffers).
max_len() {
    case "$1" in
        lyrics3_read) echo 12000 ;;
        genre_table|input_list) echo 140000 ;;
        copy_segment) echo 8192 ;;
        *) echo 4096 ;;
    esac
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
work=$build/runs
rm -rf "$work"
mkdir -p "$work"
pids=()
for t in "${targets[@]}"; do
    mkdir -p "$work/$t/corpus" "$build/findings/$t"
    seeds=fuzz/corpus/$t
    [ -d "$seeds" ] || seeds=
    # The working corpus grows in the build folder; the committed seeds are only read.
    "$build/fuzz/fuzz_$t" "$work/$t/corpus" $seeds \
        -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len="$(max_len "$t")" \
        -print_final_stats=1 -artifact_prefix="$build/findings/$t/" \
        >"$work/$t/log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then result=ok; else result=FINDING; status=1; fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t/log" | tail -1)
    printf '%-14s %-8s %12s executions\n' "$t" "$result" "${runs:-?}"
    if [ "$result" != ok ]; then
        grep -E 'ERROR|SUMMARY|fuzz check failed|Test unit written' "$work/$t/log" | head -5 | sed 's/^/    /'
    fi
done
exit $status
