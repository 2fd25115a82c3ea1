#!/usr/bin/env bash
# The command line under faults of the real system calls, by strace:
#
#  - every read of the input files of each writing command fails in turn with
#    EIO (read, pread64 and copy_file_range, each counted on its own), and so
#    does every seek, every query of an open file's record and every removal
#    of the whole run (lseek, newfstatat, unlink), the temporaries' included:
#    a run either fails (status 1, with a message) leaving only files that a
#    clean run makes, whole and right, the input as it was and no temporary
#    (but one whose removal failed, named in the message and removed by the
#    next run), or it succeeds with exactly the clean run's files;
#  - standard output is a full device: every command, help and version
#    included, fails with "write error: No space left on device";
#  - another program cuts the input of a byte operation short, or appends to
#    it, at each of its reads: a file cut short fails the run, one that grows
#    does not, and what stays is whole and right;
#  - a Lyrics3 rewrite and removal are killed before each of their writes,
#    flushes, renames and removals, then run again: the original bytes are
#    still there, under the file's name or the backup name, and no temporary
#    file of the killed run is left;
#  - an ID3v1 tag write in place is killed after its bytes landed, then a
#    command that only reads the file runs: it reads the file as it was,
#    which is then the original again, byte for byte;
#  - an ID3v2 text fix is killed the same way, then run again: the file
#    holds the fixed tag, whole, and no temporary is left;
#  - the device fails under a write in place (its flush and every write
#    after it), so that the old bytes cannot be put back: the run says the
#    next run puts them back, and the next run does;
#  - a FIFO, a device, a folder and a missing name given as the file are
#    refused (status 1) at once, without anything being made or renamed; a
#    piece name planted as a link to the input never changes the input.
#
# The points run side by side, each in a folder of its own, at most
# VORLIX_SWEEP_JOBS (default 4) at once; their findings are taken in the
# order the points were started, so the report reads as one run after the
# other would give it.
#
# Prints each failing case, then the figures of each fault class and "N
# passed, N failed".
# Usage: cli_fault_sweep.sh VORLIX-CLI
set -uo pipefail

cli=${1:?usage: cli_fault_sweep.sh VORLIX-CLI}
cli=$(realpath "$cli")
for tool in strace sox lame sha256sum timeout; do
    command -v "$tool" >/dev/null || { echo "FAIL $tool is not installed (scripts/install-deps.sh)"; echo "0 passed, 1 failed"; exit 1; }
done

# A sanitizer build's leak check cannot run under a tracer; its other checks can.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=${VORLIX_SWEEP_JOBS:-4}
# The counts every point adds to.
tallies=(passed failed faultPoints wrongSuccesses originalsLost untidyFailures silentFailures badStatuses
    killPoints hangs)
for name in "${tallies[@]}"; do printf -v "$name" 0; done

# The figures of each fault class: points tried, successes with wrong
# files, originals lost, runs that left a temporary; and the failures of
# each section of the sweep, which says "ok" when it has none.
tables=(points wrong lost temporariesLeft sectionFailed)
declare -A points wrong lost temporariesLeft sectionFailed
section=0

# The sweep's own scratch files and folder; a point's are in a slot folder
# of the same length of name, so that every path the program is given is
# as long as in the run that counted its calls.
scratch=$work/pmm
run=$scratch/run
mkdir "$scratch"
# A wait of a fraction of a second without a process: a read from a FIFO
# that nothing writes to, with a timeout.
mkfifo "$work/tick"
pause() { read -r -t "$1" _ <>"$work/tick"; }

fail() {
    echo "FAIL $*"
    failed=$((failed + 1))
    sectionFailed[$section]=$((${sectionFailed[$section]:-0} + 1))
}

begin_section() {
    section=$((section + 1))
}

# --- Points side by side. A point is a function run in a subshell, in slot
# folder pNN (NN: its number modulo the jobs: the point that had it last is
# taken in before it starts); it starts with every count at 0 and leaves
# what it found in its slot: its report lines in "out", its counts in
# "counts". The sweep takes these in the order the points started.
queue=()   # the points started and the sections ended, oldest first
started=0
running=0   # points of the queue
declare -A sectionText

point() {   # point FUNCTION ARG...
    local slot
    while [ "$running" -ge "$jobs" ]; do take_oldest; done
    printf -v slot '%s/p%02d' "$work" $((started % jobs))
    mkdir -p "$slot"
    (
        scratch=$slot
        run=$slot/run
        for name in "${tallies[@]}"; do printf -v "$name" 0; done
        for table in "${tables[@]}"; do unset "$table"; declare -gA "$table"; done
        "$@"
        {
            for name in "${tallies[@]}"; do printf 's\t%s\t%s\n' "$name" "${!name}"; done
            for table in "${tables[@]}"; do
                declare -n entries=$table
                for key in "${!entries[@]}"; do printf 'a\t%s\t%s\t%s\n' "$table" "$key" "${entries[$key]}"; done
                unset -n entries
            done
        } >"$slot/counts"
    ) >"$slot/out" 2>&1 &
    queue+=("p$slot:$!")
    started=$((started + 1))
    running=$((running + 1))
}

# Ends the section: once every point started in it is taken in, it says
# "ok TEXT" when nothing in it failed.
end_section() {   # end_section TEXT
    sectionText[$section]=$1
    queue+=("s$section")
}

# Takes in the oldest entry of the queue.
take_oldest() {
    local entry=${queue[0]} slot pid kind name key value
    queue=("${queue[@]:1}")
    if [[ $entry == s* ]]; then
        if [ "${sectionFailed[${entry#s}]:-0}" -eq 0 ]; then
            echo "ok   ${sectionText[${entry#s}]}"
            passed=$((passed + 1))
        fi
        return
    fi
    slot=${entry#p}
    pid=${slot##*:}
    slot=${slot%:*}
    wait "$pid"
    running=$((running - 1))
    [ -s "$slot/out" ] && cat "$slot/out"
    [ -f "$slot/counts" ] || { fail "a point in $slot ended without its counts"; return; }
    while IFS=$'\t' read -r kind name key value; do
        if [ "$kind" = s ]; then
            printf -v "$name" %d $((${!name} + key))
        else
            declare -n entries=$name
            entries[$key]=$((${entries[$key]:-0} + value))
            unset -n entries
        fi
    done <"$slot/counts"
    rm -f "$slot/counts"
}

drain() {
    while [ "${#queue[@]}" -gt 0 ]; do take_oldest; done
}

# Two small real MP3 files, the first with a Lyrics3 and an ID3v1 tag, so
# that every command has tags to read and rewrite.
sox -R -n -r 44100 -c 2 -b 16 "$work/a.wav" synth 8 pinknoise vol 0.5 &&
    sox -R -n -r 44100 -c 2 -b 16 "$work/b.wav" synth 3 sine 440 vol 0.5 &&
    lame --quiet -b 128 "$work/a.wav" "$work/in.mp3" && lame --quiet -b 128 "$work/b.wav" "$work/b.mp3" &&
    (cd "$work" && "$cli" tag in.mp3 --title Sweep --artist Faults >/dev/null &&
        "$cli" lyrics in.mp3 --set LYR "la la la" >/dev/null && rm -f in-old.mp3) &&
    # An ID3v2.3 tag in front whose title, タイトル in code page 932, declares
    # Latin-1: what tag --fix-encoding rewrites.
    { printf 'ID3\x03\x00\x00\x00\x00\x00\x77TIT2\x00\x00\x00\x09\x00\x00\x00\x83\x5e\x83\x43\x83\x67\x83\x8b'
      head -c 100 /dev/zero; cat "$work/in.mp3"; } >"$work/tagged.mp3" &&
    # The same without padding: its fix needs more room, a new file.
    { printf 'ID3\x03\x00\x00\x00\x00\x00\x13TIT2\x00\x00\x00\x09\x00\x00\x00\x83\x5e\x83\x43\x83\x67\x83\x8b'
      cat "$work/in.mp3"; } >"$work/grow.mp3" && mv "$work/tagged.mp3" "$work/in.mp3" &&
    # What every run starts from, copied whole as one folder.
    mkdir "$work/inputs" && cp "$work/in.mp3" "$work/b.mp3" "$work/grow.mp3" "$work/inputs/" ||
    { echo "FAIL the input files could not be made"; echo "0 passed, 1 failed"; exit 1; }
original=$(sha256sum <"$work/in.mp3" | cut -c1-64)
secondOriginal=$(sha256sum <"$work/b.mp3" | cut -c1-64)

# The writing commands; in.mp3 (and b.mp3) are their inputs.
commands=(
    "join -o out.mp3 in.mp3 b.mp3"
    "join --frames -o out.mp3 in.mp3 b.mp3"
    "split --size 40000 in.mp3"
    "split --sync --size 40000 in.mp3"
    "extract --start 10000 --size 40000 in.mp3"
    "cut --whole 0:08 --from 0:01 --to 0:05 in.mp3"
    "split --frames --parts 3 in.mp3"
    "split --frames --size 40000 in.mp3"
    "extract --frames --start 10000 --size 40000 in.mp3"
    "cut --frames --from 0:01 --to 0:05 in.mp3"
    "split --exact --every 2 in.mp3"
    "split --exact --size 40000 in.mp3"
    "cut --exact --from 0:01 --to 0:05 in.mp3"
    "tag in.mp3 --title Rewritten"
    "tag --fix-encoding in.mp3"
    "tag --v2 --title Rewritten in.mp3"
    "lyrics --to-uslt in.mp3"
    "lyrics in.mp3 --set LYR words"
    "lyrics in.mp3 --remove"
)
readCalls=(read pread64 copy_file_range)
# The calls after which a killed rewrite may leave the folder in another state.
killCalls=(write pwrite64 fsync fdatasync rename renameat renameat2 unlink unlinkat link linkat)

# A fresh folder with the three inputs; its path in $run.
fresh_run() {
    rm -rf "$run"
    cp -r "$work/inputs" "$run"
}

# One line per entry of the folder: its kind, its name and, for a file, its
# hash (all of them hashed by one process: the sweep takes thousands of
# snapshots). An empty lock file, or the intent record of a rewrite that
# made all its renames, whose removal failed is not counted: the next run on
# the file takes the lock file, or finds every rename made, and removes it.
snapshot() {
    (cd "$1" && find . -mindepth 1 \( -empty -name '.vorlix-lock-*' \) -o -name '.vorlix-intent-*' \
        -o -type f -exec sha256sum -- {} + -o -printf '%y %P\n') |
        awk 'length($1) == 64 && substr($0, 65, 4) == "  ./" { print "f", substr($0, 69), $1; next } { print }' |
        LC_ALL=C sort
}

# How many calls of each kind the command makes on the traced files; sets
# the array counts (in the order of the calls given).
count_calls() {   # count_calls "<command>" "<traced paths>" call...
    local command=$1 traced=$2 call
    shift 2
    local filter=()
    for path in $traced; do filter+=(-P "$run/$path"); done
    [ -n "$traced" ] || filter=()
    local calls=$(IFS=,; echo "$*")
    [ -n "$traced" ] || calls+=,rt_sigaction
    (cd "$run" && strace -f -qq --seccomp-bpf "${filter[@]}" -e trace="$calls" -o "$scratch/trace" \
        "$cli" $command >/dev/null 2>&1)
    counts=()
    starts=()
    for call in "$@"; do
        counts+=("$(grep -cE "^[0-9]+ +$call\(" "$scratch/trace")")
        # Traced everywhere, the calls before the program's first own one
        # (its interrupt handler) are the loader's.
        starts+=("$(sed '/rt_sigaction(SIGINT/q' "$scratch/trace" | grep -cE "^[0-9]+ +$call\(")")
    done
}

# Waits until the trace shows the n-th call of that kind begun (strace
# writes a call's name when it enters it) or the traced run has ended.
wait_for_call() {   # wait_for_call CALL N PID TRACE
    local begun line
    while kill -0 "$3" 2>/dev/null; do
        begun=0
        if [ -f "$4" ]; then
            # The last line, the call under way, has no line end yet.
            while IFS= read -r line || [ -n "$line" ]; do
                [[ $line =~ ^[0-9]+\ +$1\( ]] && begun=$((begun + 1))
            done <"$4"
        fi
        [ "$begun" -ge "$2" ] && return
        pause 0.005
    done
}

# Runs $command in $run in the background with its n-th CALL of in.mp3
# held at its start until release_run: the window in which another program
# changes the file, as long as the change takes however loaded the machine
# is. The call is held by a delay far longer than any change takes (strace's
# delay_enter), and ended by killing strace, which lets its tracee go on at
# once where it stood. The run's status is kept by the shell around it,
# which strace leaves running.
held_run() {   # held_run CALL N; sets held (strace's process)
    rm -f "$scratch/changes" "$scratch/status"
    (cd "$run" && exec strace -f -qq -P "$run/in.mp3" -e trace="$1" -e inject="$1:delay_enter=30000000:when=$2" \
        -o "$scratch/changes" sh -c 'timeout 20 "$@" >/dev/null 2>"$0/stderr"; echo $? >"$0/status"' "$scratch" \
        "$cli" $command) &
    held=$!
    wait_for_call "$1" "$2" "$held" "$scratch/changes"
}
# Lets the held call go on and waits for the run's end; sets status.
release_run() {
    local tries=0
    { kill -KILL "$held"; wait "$held"; } 2>/dev/null
    while [ ! -s "$scratch/status" ] && [ "$tries" -lt 5000 ]; do
        pause 0.005
        tries=$((tries + 1))
    done
    status=$(cat "$scratch/status" 2>/dev/null || echo "no status")
}

# Whether the original is under the name of a temporary while an intent
# record of a killed rewrite is there to say so.
recorded_original_kept() {
    local name
    compgen -G "$run/.vorlix-intent-*" >/dev/null || return 1
    for name in "$run"/.vorlix-*.tmp; do
        [ -f "$name" ] && [ "$(sha256sum <"$name" | cut -c1-64)" = "$original" ] && return 0
    done
    return 1
}

# Whether these bytes (by their hash; default: the original in.mp3) are
# under the name in.mp3 or the backup name.
original_kept() {
    local name wanted=${1:-$original}
    for name in in.mp3 in-old.mp3; do
        [ -f "$run/$name" ] && [ "$(sha256sum <"$run/$name" | cut -c1-64)" = "$wanted" ] && return 0
    done
    return 1
}

# Judges a run of $command under a fault against the clean run's files
# ($clean): a success must have made exactly them; a failure (status 1, or
# the given one, with a message in $scratch/stderr) leaves the inputs as
# they were (unless the fault is another program changing them:
# keep=changed) and only files of the clean run, whole and right, and no
# temporary. The figures go to the fault class.
judge_run() {   # judge_run CLASS WHERE STATUS [FAILURE-STATUS] [keep=changed]
    local class=$1 where=$2 status=$3 failure=${4:-1} keep=${5:-} now stray left= named= kind name rest
    points[$class]=$((${points[$class]:-0} + 1))
    now=$(snapshot "$run")
    while read -r kind name rest; do
        [[ ${name##*/} == .vorlix-*.tmp ]] && left+=${left:+$'\n'}$name
    done <<<"$now"
    # A temporary whose removal was the failing call stays, but only in a
    # failure that names it, and the next run in the folder removes it.
    if [ -n "$left" ] && [ "$status" -ne 0 ] &&
        ! echo "$left" | grep -vqxFf <(grep -oE '\.vorlix-[0-9]+-[0-9a-f]+\.tmp' "$scratch/stderr"); then
        named=$left
        left=
        now=$(echo "$now" | grep -vF "$named")
    fi
    if [ -n "$left" ]; then
        temporariesLeft[$class]=$((${temporariesLeft[$class]:-0} + 1))
        fail "$where: status $status, the temporaries $(echo $left) are left"
    fi
    # A failure met after the work was whole (reading the result back to
    # show it, or writing the report) leaves the clean run's files; it is
    # said, not hidden, and never said to have left the file as it was.
    if [ "$now" = "$clean" ] && [ "$status" -eq "$failure" ] && [ -s "$scratch/stderr" ]; then
        if [ "$keep" != changed ] && grep -qE "nothing was written|the file is as it was" "$scratch/stderr" &&
            ! { echo "$now" | grep -qxF "f in.mp3 $original" && echo "$now" | grep -qxF "f b.mp3 $secondOriginal"; }; then
            wrong[$class]=$((${wrong[$class]:-0} + 1))
            fail "$where: an input was written, but the failure says otherwise: $(head -c 200 "$scratch/stderr")"
        fi
        return
    fi
    if [ "$status" -eq 0 ]; then
        if [ "$now" != "$clean" ]; then
            wrongSuccesses=$((wrongSuccesses + 1))
            wrong[$class]=$((${wrong[$class]:-0} + 1))
            fail "$where: status 0 with wrong files: $(diff <(echo "$clean") <(echo "$now") | grep '^[<>]' | head -3 | tr '\n' ' ')"
        fi
        return
    fi
    if [ "$status" -ne "$failure" ]; then
        badStatuses=$((badStatuses + 1))
        fail "$where: status $status (an operation that fails ends with $failure)"
    elif [ ! -s "$scratch/stderr" ]; then
        silentFailures=$((silentFailures + 1))
        fail "$where: status $status without a message"
    fi
    [ "$keep" = changed ] && now=$(echo "$now" | grep -v ' in\.mp3 ')
    if [ "$keep" != changed ] && ! original_kept; then
        originalsLost=$((originalsLost + 1))
        lost[$class]=$((${lost[$class]:-0} + 1))
        fail "$where: the original in.mp3 is gone"
    fi
    # Left after a failure: the inputs as they were, and files of the clean
    # run, whole and right; nothing else.
    stray=$(echo "$now" | grep -vxF -e "f in.mp3 $original" -e "f b.mp3 $secondOriginal" |
        grep -vxF -f <(echo "$clean") || true)
    if [ -n "$stray" ] || { [ "$keep" != changed ] && ! echo "$now" | grep -qxF "f in.mp3 $original"; }; then
        untidyFailures=$((untidyFailures + 1))
        fail "$where: the failed run left $(echo "$stray" | tr '\n' ' ')(in.mp3 as it was: $(echo "$now" | grep -qxF "f in.mp3 $original" && echo yes || echo no))"
    fi
    if [ -n "$named" ]; then
        (cd "$run" && timeout 20 "$cli" $command >/dev/null 2>&1)
        for name in $named; do
            [ ! -e "$run/$name" ] || fail "$where: the next run left the named temporary $name"
        done
    fi
}

# $command in a fresh folder, killed at the n-th of its calls; where names the point.
killed_run() {   # killed_run CALL N TOTAL
    killPoints=$((killPoints + 1))
    fresh_run
    # The shell's own word on the killed child goes too.
    (cd "$run" && timeout 20 strace -f -qq -e trace="$1" -e inject="$1:signal=SIGKILL:when=$2" \
        -o /dev/null "$cli" $command >/dev/null 2>&1) 2>/dev/null
    where="$command: killed at $1 $2 of $3"
}

# Whether the folder holds nothing of the sweep's runs' own (temporaries,
# journals, records, lock files); fails the point with WHERE otherwise.
nothing_left() {   # nothing_left WHERE
    local left
    left=$(cd "$run" && find . -name '.vorlix-*' | tr '\n' ' ')
    [ -z "$left" ] || fail "$1: left $left"
}

# --- Errors at every read of the inputs, and at every seek and every query
# of an open file's record (fstat) of the whole run, the temporaries'
# included, of each writing command. The calls the loader makes before the
# program runs are passed over: they fail the start, not the program.
eio_point() {   # $command with the n-th $call failing (EIO); read calls of the traced files only
    local filter=() path
    if [ "$firstCall" -eq 1 ] && [[ $call == read || $call == pread64 || $call == copy_file_range ]]; then
        for path in $traced; do filter+=(-P "$run/$path"); done
    fi
    faultPoints=$((faultPoints + 1))
    fresh_run
    (cd "$run" && timeout 20 strace -f -qq --seccomp-bpf "${filter[@]}" -e trace="$call" \
        -e inject="$call:error=EIO:when=$n" -o /dev/null "$cli" $command >/dev/null 2>"$scratch/stderr")
    judge_run "$class" "$command: EIO at $call $n of $total" "$?"
}
anyFileCalls=(lseek newfstatat unlink)
# b.mp3 has no tag: its tag is appended, not written over the old one.
for command in "${commands[@]}" "tag b.mp3 --title Appended"; do
    begin_section
    traced=in.mp3
    [[ $command == join* ]] && traced="in.mp3 b.mp3"
    [[ $command == "tag b.mp3"* ]] && traced=b.mp3
    # A file open while it is renamed to the backup name is known by that name.
    [[ $command == lyrics* ]] && traced="in.mp3 in-old.mp3"
    fresh_run
    (cd "$run" && "$cli" $command >/dev/null 2>"$scratch/stderr")
    status=$?
    if [ "$status" -ne 0 ]; then
        fail "$command: the clean run ended with status $status: $(head -c 300 "$scratch/stderr")"
        continue
    fi
    clean=$(snapshot "$run")
    fresh_run
    count_calls "$command" "$traced" "${readCalls[@]}"
    calls=("${readCalls[@]}")
    firsts=(1 1 1)
    totals=("${counts[@]}")
    count_calls "$command" "" "${anyFileCalls[@]}"
    calls+=("${anyFileCalls[@]}")
    for i in "${!anyFileCalls[@]}"; do firsts+=($((starts[i] + 1))); done
    totals+=("${counts[@]}")
    if [ "$((totals[0] + totals[1] + totals[2]))" -eq 0 ]; then
        fail "$command: strace saw no read of the input (is tracing allowed here?)"
        continue
    fi
    tried=0
    for i in "${!calls[@]}"; do
        call=${calls[$i]}
        firstCall=${firsts[i]}
        total=${totals[i]}
        class="EIO at $call"
        [[ $call == read || $call == pread64 || $call == copy_file_range ]] && class="EIO at a read"
        for ((n = firstCall; n <= total; n++)); do
            tried=$((tried + 1))
            point eio_point
        done
    done
    end_section "$command: $tried read, seek and fstat errors, each a clean failure or the right files"
done

# --- Standard output on a full device: every command, its help and its
# version fail (status 1; 2 for compare, whose 1 says the files differ) with
# the system's reason, and leave what a clean run leaves.
full_output_point() {   # $command with its standard output on /dev/full
    local status expected=1
    fresh_run
    (cd "$run" && "$cli" $command >/dev/null 2>&1)
    clean=$(snapshot "$run")
    fresh_run
    (cd "$run" && timeout 20 "$cli" $command >/dev/full 2>"$scratch/stderr")
    status=$?
    [[ $command == compare* ]] && expected=2
    grep -q "write error: No space left on device" "$scratch/stderr" ||
        fail "$command > /dev/full: status $status without \"write error: No space left on device\""
    judge_run "standard output to /dev/full" "$command > /dev/full" "$status" "$expected"
}
outputCommands=("${commands[@]}" "info in.mp3" "--json info in.mp3" "header in.mp3" "dump in.mp3" "tag in.mp3"
    "lyrics in.mp3" "compare in.mp3 b.mp3" "--help" "--version" "split --help" "--json split --size 40000 in.mp3")
begin_section
for command in "${outputCommands[@]}"; do point full_output_point; done
end_section "standard output on a full device fails each of ${#outputCommands[@]} commands with its reason"

# --- Another program cuts the input short, or appends to it, while a byte
# operation reads it: each read of the input in turn is held at its start
# until the change is made (held_run). A file cut short
# fails the run, which keeps only whole and right pieces; one that grows is
# no failure, and its pieces are those of the file as it was or as it grew.
changeCommands=("split --size 40000 in.mp3" "split --sync --size 40000 in.mp3"
    "extract --start 10000 --size 40000 in.mp3" "cut --whole 0:08 --from 0:01 --to 0:05 in.mp3")
third=$(($(stat -c %s "$work/in.mp3") / 3))
change_input() {   # change_input cut|grow FILE
    if [ "$1" = cut ]; then truncate -s "$third" "$2"; else cat "$work/b.mp3" >>"$2"; fi
}
# $command with in.mp3 changed by $change at its n-th read.
input_change_point() {
    local held status where
    fresh_run
    held_run read "$n"
    change_input "$change" "$run/in.mp3"
    release_run
    clean=$late_files
    [ "$(snapshot "$run")" = "$changed_files" ] && clean=$changed_files
    where="$command: in.mp3 $([ "$change" = cut ] && echo "cut to $third bytes" || echo "appended to") at read $n of $reads"
    if [ "$change" = grow ] && [ "$status" -ne 0 ]; then
        fail "$where: status $status, but a file that grows is no failure: $(head -c 200 "$scratch/stderr")"
    fi
    judge_run "$class" "$where" "$status" 1 changed
}
for command in "${changeCommands[@]}"; do
    begin_section
    fresh_run
    (cd "$run" && "$cli" $command >/dev/null 2>&1)
    original_files=$(snapshot "$run")
    fresh_run
    count_calls "$command" in.mp3 read
    reads=${counts[0]}
    [ "$reads" -gt 0 ] || fail "$command: strace saw no read of the input"
    for change in cut grow; do
        class="input cut short while read"
        [ "$change" = grow ] && class="input appended to while read"
        # What a success may leave: the run's files with the input changed
        # after its last read, or those of a run on the changed input.
        fresh_run
        change_input "$change" "$run/in.mp3"
        (cd "$run" && "$cli" $command >/dev/null 2>&1)
        changed_files=$(snapshot "$run")
        fresh_run
        change_input "$change" "$run/in.mp3"
        changedInput=$(sha256sum <"$run/in.mp3" | cut -c1-64)
        late_files=$(echo "$original_files" | sed "s/^f in\.mp3 .*/f in.mp3 $changedInput/")
        for ((n = 1; n <= reads; n++)); do point input_change_point; done
    done
    end_section "$command: the input cut short or appended to at each of $reads reads"
done

# --- A Lyrics3 rewrite killed at each of its writes, flushes, renames and
# removals, then run again.
lyrics_kill_point() {   # $command killed at the n-th $call, then run again
    local kept
    killed_run "$call" "$n" "$total"
    # Between the exchange of names and the move to the backup name
    # the original is under the temporary name its intent record gives.
    if ! original_kept && ! recorded_original_kept; then
        originalsLost=$((originalsLost + 1))
        fail "$where: the original is gone at once ($(snapshot "$run" | tr '\n' ' '))"
        return
    fi
    # Killed after the rewrite was whole (at its last word on the
    # terminal), the run again is a second rewrite: the backup then
    # holds the first one's result, as any second rewrite makes it.
    kept=$original
    [ "$(sha256sum <"$run/in.mp3" 2>/dev/null | cut -c1-64)" = "$rewritten" ] && kept=$rewritten
    (cd "$run" && timeout 20 "$cli" $command >/dev/null 2>&1)
    if ! original_kept "$kept"; then
        originalsLost=$((originalsLost + 1))
        fail "$where: the original is gone after the second run ($(snapshot "$run" | tr '\n' ' '))"
    fi
    nothing_left "$where: the second run"
}
for command in "lyrics in.mp3 --set LYR words" "lyrics in.mp3 --remove"; do
    begin_section
    fresh_run
    (cd "$run" && "$cli" $command >/dev/null 2>&1)
    rewritten=$(sha256sum <"$run/in.mp3" | cut -c1-64)
    fresh_run
    count_calls "$command" "" "${killCalls[@]}"
    if [ "$(IFS=+; echo $((${counts[*]})))" -eq 0 ]; then
        fail "$command: strace saw no write (is tracing allowed here?)"
        continue
    fi
    for i in "${!killCalls[@]}"; do
        call=${killCalls[$i]}
        total=${counts[i]}
        for ((n = 1; n <= total; n++)); do point lyrics_kill_point; done
    done
    end_section "$command: killed at each of $(IFS=+; echo $((${counts[*]}))) calls, then run again: the original is kept"
done

# --- The ID3v1 tag written in place, killed at each of its writes, flushes
# and removals; one more run on the file (a look at the tag) then finds the
# old tag or the new one, whole, and nothing of the killed run.
tag_kill_point() {   # $command killed at the n-th $call, then looked at
    local now
    killPoints=$((killPoints + 1))
    fresh_run
    (cd "$run" && timeout 20 strace -f -qq -e trace="$call" -e inject="$call:signal=SIGKILL:when=$n" \
        -o /dev/null "$cli" $command >/dev/null 2>&1) 2>/dev/null
    (cd "$run" && timeout 20 "$cli" tag in.mp3 >/dev/null 2>&1)
    where="$command: killed at $call $n of $total, then looked at"
    now=$(sha256sum <"$run/in.mp3" | cut -c1-64)
    if [ "$now" != "$original" ] && [ "$now" != "$tagged" ]; then
        originalsLost=$((originalsLost + 1))
        fail "$where: in.mp3 holds neither tag whole"
    fi
    nothing_left "$where"
}
command="tag in.mp3 --title Rewritten"
begin_section
fresh_run
(cd "$run" && "$cli" $command >/dev/null 2>&1)
tagged=$(sha256sum <"$run/in.mp3" | cut -c1-64)
fresh_run
count_calls "$command" "" "${killCalls[@]}"
for i in "${!killCalls[@]}"; do
    call=${killCalls[$i]}
    total=${counts[i]}
    for ((n = 1; n <= total; n++)); do point tag_kill_point; done
done
end_section "$command: killed at each of $(IFS=+; echo $((${counts[*]}))) calls, then looked at: one tag, whole"

# --- Reading after a kill: the ID3v1 tag written in place is killed at the
# flush after its write (the new bytes in the file, the journal beside it),
# then a command that only reads the file runs: it undoes the killed write
# first, so it gives what it gives on the file as it was, and in.mp3 is
# again the original, byte for byte, with nothing left beside it.
killed_read_point() {   # $reader after a tag write in place killed at its flush
    local out status
    fresh_run
    (cd "$run" && timeout 20 strace -f -qq -P "$run/in.mp3" -e trace=fsync \
        -e inject=fsync:signal=SIGKILL:when=1 -o /dev/null "$cli" tag in.mp3 --title Rewritten >/dev/null 2>&1) 2>/dev/null
    where="$reader after a tag write in place killed at its flush"
    killPoints=$((killPoints + 1))
    points["reading after a kill"]=$((${points["reading after a kill"]:-0} + 1))
    if ! compgen -G "$run/.vorlix-journal-*" >/dev/null || [ "$(sha256sum <"$run/in.mp3" | cut -c1-64)" = "$original" ]; then
        fail "$where: the killed run left no half-done write to undo"
        return
    fi
    out=$(cd "$run" && timeout 20 "$cli" $reader 2>"$scratch/stderr")
    status=$?
    if [ "$status" -ne "$readerStatus" ] || [ "$out" != "$readerOut" ]; then
        wrong["reading after a kill"]=$((${wrong["reading after a kill"]:-0} + 1))
        fail "$where: status $status, not what it gives on the original: $(diff <(echo "$readerOut") <(echo "$out") | grep '^[<>]' | head -3 | tr '\n' ' ')"
    fi
    if [ "$(sha256sum <"$run/in.mp3" | cut -c1-64)" != "$original" ]; then
        lost["reading after a kill"]=$((${lost["reading after a kill"]:-0} + 1))
        fail "$where: in.mp3 is not the original after it"
    fi
    [ "$(snapshot "$run")" = "$readerFiles" ] || fail "$where: the folder is not what the reader leaves on the original"
    nothing_left "$where"
}
readers=("info in.mp3" "--json info in.mp3" "info -r ." "header in.mp3" "dump in.mp3" "tag in.mp3" "lyrics in.mp3"
    "compare in.mp3 b.mp3" "split --size 40000 in.mp3" "extract --start 10000 --size 40000 in.mp3"
    "cut --whole 0:08 --from 0:01 --to 0:05 in.mp3" "split --frames --parts 3 in.mp3"
    "cut --frames --from 0:01 --to 0:05 in.mp3" "split --exact --every 2 in.mp3" "join -o out.mp3 in.mp3 b.mp3"
    "join --frames -o out.mp3 b.mp3 in.mp3" "tag --fix-encoding --dry-run in.mp3"
    "tag --v2 --title Dry --dry-run in.mp3")
begin_section
for reader in "${readers[@]}"; do
    fresh_run
    readerOut=$(cd "$run" && "$cli" $reader 2>/dev/null)
    readerStatus=$?
    readerFiles=$(snapshot "$run")
    point killed_read_point
done
end_section "each of ${#readers[@]} reading commands after a killed tag write: the file as it was, read as it was"

# --- The ID3v2 rewrites (the fix, a field set, the lyrics copied) killed
# at each of their writes, flushes, renames and removals, then run again:
# the file holds the new tag, whole. in.mp3's tag has room in its padding
# (written in place, journaled), grow.mp3's has none (a new file).
fix_kill_point() {   # $command killed at the n-th $call, then run again
    local now
    killed_run "$call" "$n" "$total"
    (cd "$run" && timeout 20 "$cli" $command >/dev/null 2>&1)
    now=$(sha256sum <"$run/$target" 2>/dev/null | cut -c1-64)
    if [ "$now" != "$fixedHash" ]; then
        originalsLost=$((originalsLost + 1))
        fail "$where: after one more run the file is not the fixed one ($(snapshot "$run" | tr '\n' ' '))"
    fi
    nothing_left "$where: the second run"
}
for command in "tag --fix-encoding in.mp3" "tag --fix-encoding grow.mp3" "tag --v2 --title Rewritten in.mp3" \
    "lyrics --to-uslt grow.mp3"; do
    target=${command##* }
    begin_section
    fresh_run
    (cd "$run" && "$cli" $command >/dev/null 2>&1)
    fixedHash=$(sha256sum <"$run/$target" | cut -c1-64)
    fresh_run
    count_calls "$command" "" "${killCalls[@]}"
    all=$(IFS=+; echo $((${counts[*]})))
    [ "$all" -gt 0 ] || fail "$command: strace saw no write (is tracing allowed here?)"
    for i in "${!killCalls[@]}"; do
        call=${killCalls[$i]}
        total=${counts[i]}
        for ((n = 1; n <= total; n++)); do point fix_kill_point; done
    done
    end_section "$command: killed at each of $all calls, then run again: the file holds the fixed tag"
done

# --- A device that fails under a write in place: the tag's bytes land, the
# flush of the file fails and so does every write of it after that, the
# putting back of the old bytes included. The run fails and says the next
# run puts them back; its journal stays; the next run (a look at the tag)
# finds the file as it was, and nothing is left.
failing_device_point() {   # $command on a device that fails after its write in place
    local writes status
    fresh_run
    (cd "$run" && strace -f -qq -P "$run/in.mp3" -e trace=write,fsync -o "$scratch/trace" "$cli" $command \
        >/dev/null 2>&1)
    # The writes of the file before its first flush are those of the write in place.
    writes=$(sed '/ fsync(/q' "$scratch/trace" | grep -cE '^[0-9]+ +write\(')
    fresh_run
    (cd "$run" && timeout 20 strace -f -qq -P "$run/in.mp3" -e trace=write,fsync -e inject=fsync:error=EIO:when=1 \
        -e inject=write:error=EIO:when=$((writes + 1))+ -o /dev/null "$cli" $command >/dev/null 2>"$scratch/stderr")
    status=$?
    where="$command on a device that fails after its $writes writes in place"
    faultPoints=$((faultPoints + 1))
    points["a failing device after a write in place"]=$((${points["a failing device after a write in place"]:-0} + 1))
    if [ "$writes" -eq 0 ]; then
        fail "$where: strace saw no write of the file"
    elif [ "$status" -ne 1 ] || ! grep -q "the next run on the file puts them back" "$scratch/stderr"; then
        fail "$where: status $status: $(head -c 300 "$scratch/stderr")"
    elif ! compgen -G "$run/.vorlix-journal-*" >/dev/null; then
        fail "$where: no journal is left for the next run"
    fi
    (cd "$run" && timeout 20 "$cli" tag in.mp3 >/dev/null 2>&1)
    if [ "$(sha256sum <"$run/in.mp3" | cut -c1-64)" != "$original" ]; then
        originalsLost=$((originalsLost + 1))
        lost["a failing device after a write in place"]=$((${lost["a failing device after a write in place"]:-0} + 1))
        fail "$where: the next run did not put the file back as it was"
    fi
    nothing_left "$where: the next run"
}
begin_section
for command in "tag in.mp3 --title Rewritten" "tag --fix-encoding in.mp3" "tag --v2 --title Rewritten in.mp3"; do
    point failing_device_point
done
end_section "a device that fails after a write in place: the run says so, the next run puts the old bytes back"

# --- A rewrite under a file-size limit (SIGXFSZ ignored, so that a write
# past it is short, then refused): in the journal, in the tag written in
# place, in the new file of a Lyrics3 rewrite. Each run fails with the
# file as it was, or succeeds with the clean run's files.
limit_point() {   # $command under a file-size limit of $limit bytes
    fresh_run
    # The message goes through a pipe, which no file-size limit binds.
    (cd "$run" && trap '' XFSZ && exec timeout 20 prlimit --fsize="$limit" "$cli" $command 2>&1 >/dev/null) |
        cat >"$scratch/stderr"
    judge_run "short write under a file-size limit" "$command under a file-size limit of $limit bytes" \
        "${PIPESTATUS[0]}"
}
fsize=$(stat -c %s "$work/in.mp3")
for command in "tag in.mp3 --title Rewritten" "lyrics in.mp3 --set LYR words" "lyrics in.mp3 --remove"; do
    begin_section
    fresh_run
    (cd "$run" && "$cli" $command >/dev/null 2>&1)
    clean=$(snapshot "$run")
    for limit in 0 100 300 $((fsize / 2)) $((fsize - 128)) $((fsize - 100)) $((fsize - 64)) $((fsize - 1)); do
        point limit_point
    done
    end_section "$command: short writes under 8 file-size limits, each a clean failure or the right files"
done

# --- Another program replaces the file (a rename over it), cuts it short or
# appends to it while a tag or Lyrics3 rewrite runs: each of the rewrite's
# opens, queries, renames and writes of the file in turn is held at its start
# until the change is made (held_run).
# A success has made what a run on the file as it was before the change
# makes (then changed), or what a run on the changed file makes; a failure
# has renamed and written nothing.
cp "$work/b.mp3" "$work/other.mp3" && (cd "$work" && "$cli" tag other.mp3 --title Other --artist Replacement >/dev/null)
change_file() {   # change_file replace|cut|grow FILE
    case $1 in
    replace) cp "$work/other.mp3" "$2.new" && mv "$2.new" "$2" ;;
    cut) truncate -s "$third" "$2" ;;
    grow) cat "$work/b.mp3" >>"$2" ;;
    esac
}
# $command with in.mp3 changed by $change at its n-th $call.
file_change_point() {
    local held status
    fresh_run
    held_run "$call" "$n"
    change_file "$change" "$run/in.mp3"
    release_run
    clean=$late_files
    [ "$(snapshot "$run")" = "$changed_files" ] && clean=$changed_files
    judge_run "the file replaced, cut or appended to during a rewrite" \
        "$command: in.mp3 ${change}d at $call $n of $total" "$status" 1 changed
}
rewriteCalls=(openat newfstatat renameat2 write)
for command in "tag in.mp3 --title Rewritten --artist Kept" "lyrics in.mp3 --set LYR words"; do
    begin_section
    fresh_run
    count_calls "$command" in.mp3 "${rewriteCalls[@]}"
    callCounts=("${counts[@]}")
    tried=0
    for change in replace cut grow; do
        fresh_run
        (cd "$run" && "$cli" $command >/dev/null 2>&1)
        change_file "$change" "$run/in.mp3"
        late_files=$(snapshot "$run")
        fresh_run
        change_file "$change" "$run/in.mp3"
        (cd "$run" && "$cli" $command >/dev/null 2>&1)
        changed_files=$(snapshot "$run")
        for i in "${!rewriteCalls[@]}"; do
            call=${rewriteCalls[$i]}
            total=${callCounts[i]}
            for ((n = 1; n <= total; n++)); do
                tried=$((tried + 1))
                point file_change_point
            done
        done
    done
    end_section "$command: the file replaced, cut or appended to at each of $tried points"
done

# --- Two writers at once: both changes are in the file, or the one that
# failed says the file is in use (status 1) and the other's change is there.
writers_point() {   # $first and $second at once, trial $trial
    local one two firstStatus secondStatus shown side given status wanted
    points["two writers at once"]=$((${points["two writers at once"]:-0} + 1))
    fresh_run
    (cd "$run" && exec "$cli" $first >/dev/null 2>"$scratch/first.err") &
    one=$!
    (cd "$run" && exec "$cli" $second >/dev/null 2>"$scratch/second.err") &
    two=$!
    wait "$one"
    firstStatus=$?
    wait "$two"
    secondStatus=$?
    shown="$(cd "$run" && "$cli" tag in.mp3 2>/dev/null; "$cli" lyrics in.mp3 2>/dev/null)"
    for side in first second; do
        [ "$side" = first ] && { given=$first; status=$firstStatus; } || { given=$second; status=$secondStatus; }
        case $given in
        *"--set LYR aaa") wanted="LYR  aaa" ;;
        *"--set INF bbb") wanted="INF  bbb" ;;
        *"--title First") wanted="title    First" ;;
        *"--artist Second") wanted="artist   Second" ;;
        esac
        if [ "$status" -eq 0 ] && ! grep -qxF "$wanted" <<<"$shown"; then
            wrong["two writers at once"]=$((${wrong["two writers at once"]:-0} + 1))
            fail "$first & $second, trial $trial: \"$given\" ended with 0, but its change is gone"
        elif [ "$status" -ne 0 ] && { [ "$status" -ne 1 ] || ! grep -q "in use by another program" "$scratch/$side.err"; }; then
            fail "$first & $second, trial $trial: \"$given\" ended with $status: $(head -c 200 "$scratch/$side.err")"
        fi
    done
    nothing_left "$first & $second, trial $trial"
}
begin_section
pairs=("lyrics in.mp3 --set LYR aaa|lyrics in.mp3 --set INF bbb"
    "tag in.mp3 --title First|tag in.mp3 --artist Second"
    "tag in.mp3 --title First|lyrics in.mp3 --set INF bbb")
for pair in "${pairs[@]}"; do
    first=${pair%%|*}
    second=${pair#*|}
    for trial in $(seq 10); do point writers_point; done
done
end_section "two writers at once, 30 trials: no change is lost without a word"

# --- Things that are not files, given as the file (and as join's output).
# The device is one of the run's own (the null-bytes device), so that nothing
# happens next to the system's; without the right to make one it is left out.
make_nonfile() {   # make_nonfile KIND: x.mp3 in $run becomes a KIND
    case $1 in
    fifo) mkfifo "$run/x.mp3" ;;
    device) mknod "$run/x.mp3" c 1 5 2>/dev/null ;;
    folder) mkdir "$run/x.mp3" ;;
    missing) true ;;
    esac
}
describe() {
    case $1 in
    fifo) echo "a FIFO" ;;
    device) echo "a device" ;;
    folder) echo "a folder" ;;
    missing) echo "missing" ;;
    esac
}
nonfile_point() {   # $given with x.mp3 a $kind: refused at once, nothing made
    local before now status where
    fresh_run
    make_nonfile "$kind"
    before=$(snapshot "$run")
    (cd "$run" && timeout 5 "$cli" $given >/dev/null 2>"$scratch/stderr")
    status=$?
    where="$given with x.mp3 $(describe "$kind")"
    if [ "$status" -eq 124 ]; then
        hangs=$((hangs + 1))
        fail "$where: still running after 5 s"
    elif [ "$status" -ne 1 ]; then
        fail "$where: status $status, not a refusal (1)"
    elif [ ! -s "$scratch/stderr" ]; then
        fail "$where: refused without a message"
    fi
    now=$(snapshot "$run")
    [ "$now" = "$before" ] || fail "$where: the folder changed: $(diff <(echo "$before") <(echo "$now") | grep '^[<>]' | head -4 | tr '\n' ' ')"
}
kinds=(fifo device folder missing)
fresh_run
if ! make_nonfile device; then
    echo "note the device cases are left out: no right to make a device here"
    kinds=(fifo folder missing)
fi
for kind in "${kinds[@]}"; do
    begin_section
    for command in "${commands[@]}" "join -o x.mp3 in.mp3 b.mp3" "join --frames -o x.mp3 in.mp3 b.mp3"; do
        if [[ $command == "join -o x.mp3"* || $command == "join --frames -o x.mp3"* ]]; then
            [ "$kind" = missing ] && continue   # a new output name is what join makes
            given=$command
        else
            given=${command//in.mp3/x.mp3}
        fi
        point nonfile_point
    done
    end_section "the file $(describe "$kind") is refused by every command, nothing made"
done

# --- A piece name planted as a link to the input.
link_point() {   # $command with the first piece's names planted as $link links to in.mp3
    local name
    fresh_run
    for name in in-0001.mp3 in-0001.mp3.partial; do
        if [ "$link" = symbolic ]; then ln -s in.mp3 "$run/$name"; else ln "$run/in.mp3" "$run/$name"; fi
    done
    (cd "$run" && timeout 20 "$cli" $command >/dev/null 2>&1)
    [ "$(sha256sum <"$run/in.mp3" | cut -c1-64)" = "$original" ] ||
        fail "$command with in-0001.mp3 a $link link to the input: the input changed"
}
begin_section
for command in "split --size 40000 in.mp3" "extract --start 10000 --size 40000 in.mp3" \
    "split --frames --parts 3 in.mp3" "extract --frames --start 10000 --size 40000 in.mp3" \
    "split --exact --parts 3 in.mp3" \
    "cut --frames --from 0:01 --to 0:05 in.mp3"; do
    for link in symbolic hard; do point link_point; done
done
end_section "a piece name planted as a link never changes the input"
drain

for class in "${!points[@]}"; do
    echo "$class: ${points[$class]} points, ${wrong[$class]:-0} successes with wrong files, ${lost[$class]:-0} originals lost, ${temporariesLeft[$class]:-0} with a temporary left"
done | LC_ALL=C sort
echo "fault points tried: $faultPoints errors, $killPoints kills"
echo "runs ending in success with wrong files: $wrongSuccesses"
echo "originals lost: $originalsLost"
echo "failed runs leaving wrong files or a changed input: $untidyFailures; without a message: $silentFailures; with a status other than 1: $badStatuses"
echo "non-files still running after 5 s: $hangs"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
