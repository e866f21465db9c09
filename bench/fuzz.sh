#!/bin/sh
# Builds the libFuzzer targets of the file readers with clang (fuzz/, a project of its own) and runs each
# for SECONDS seconds, seeded with the real fixture files of its kind. Prints per target the runs made,
# the coverage reached and the crashes found (their inputs are kept in build/fuzz/artifacts/<target>/).
# The targets run in libFuzzer's fork mode, so that a crash inside one of the C libraries (which the
# reader process exists for) is recorded and the run goes on; the first lines of each distinct crash
# report follow the summary line. The exit status is 1 when any target crashed. The small inputs kept in
# fuzz/corpus/<target>/ seed the runs too (bench/fuzz-keep.sh puts a run's small inputs there).
#
#   bench/fuzz.sh [SECONDS] [TARGET...]      e.g. bench/fuzz.sh 60, bench/fuzz.sh 30 csv xlsx
set -eu

SECONDS_EACH=${1:-60}
[ $# -gt 0 ] && shift
TARGETS=${*:-"csv xlsx xls dbf mdb"}

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$ROOT/build/fuzz"
FIXTURES=${TALLYPORT_REAL_FIXTURES:-"$ROOT/../shared/fixtures/real"}

cmake -S "$ROOT/fuzz" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$BUILD" -j2 $(for t in $TARGETS; do printf -- '--target fuzz_%s ' "$t"; done) >/dev/null

export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for t in $TARGETS; do
    corpus="$BUILD/corpus/$t"
    artifacts="$BUILD/artifacts/$t"
    mkdir -p "$corpus" "$artifacts"
    case $t in
        csv) seeds="csv/*" ;;
        xlsx) seeds="xlsx/* malformed/*.xlsx" ;;
        xls) seeds="xls/* malformed/*.xls" ;;
        dbf) seeds="dbf/*.dbf malformed/*.dbf" ;;
        mdb) seeds="mdb/* malformed/*.accdb" ;;
    esac
    if [ -d "$FIXTURES" ]; then
        for s in $seeds; do
            for f in "$FIXTURES"/$s; do
                [ -f "$f" ] || continue
                if [ "$t" = dbf ]; then
                    # The dBase target takes two bytes of table length, the table and its memo file.
                    memo=$(ls "${f%.*}".[dDfF][bBpP][tT] 2>/dev/null | head -n 1 || true)
                    python3 -c 'import sys,struct
d=open(sys.argv[1],"rb").read(); m=open(sys.argv[2],"rb").read() if sys.argv[2] else b""
sys.stdout.buffer.write(struct.pack("<H", len(d) if m and len(d) < 65536 else 0) + d + (m if len(d) < 65536 else b""))' \
                        "$f" "$memo" > "$corpus/seed-$(basename "$f")"
                else
                    cp "$f" "$corpus/seed-$(basename "$f")"
                fi
            done
        done
    fi
    # The kept corpus of the project: small inputs that reached new code in earlier runs.
    if [ -d "$ROOT/fuzz/corpus/$t" ]; then
        cp "$ROOT/fuzz/corpus/$t"/* "$corpus/" 2>/dev/null || true
    fi
    log="$BUILD/fuzz_$t.log"
    set +e
    (cd "$artifacts" && "$BUILD/fuzz_$t" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout=20 -max_len=262144 \
        $([ "$t" = mdb ] && echo -close_fd_mask=2) -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1)
    set -e
    last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1)
    runs=$(echo "$last" | sed -n 's/^#\([0-9]*\):.*/\1/p')
    cov=$(echo "$last" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
    crashes=$(echo "$last" | sed -n 's/.*oom\/timeout\/crash: \([0-9\/]*\).*/\1/p')
    echo "fuzz_$t: ${SECONDS_EACH}s, ${runs:-?} runs, coverage ${cov:-?} edges, oom/timeout/crash ${crashes:-?}"
    if ls "$artifacts" | grep -q -E '^(crash|leak|timeout|oom)-'; then
        status=1
        # Where the crashes are: the first two frames of each report (up to 20 inputs), counted.
        for input in $(ls "$artifacts" | grep -E '^crash-' | head -n 20); do
            "$BUILD/fuzz_$t" "$artifacts/$input" 2>&1 | grep -A14 -E '^==[0-9]+==ERROR|runtime error' |
                grep -E '^ +#[0-9]+ ' | grep -v -E 'interceptor|__asan|__ubsan' | head -n 2 |
                sed -e 's/0x[0-9a-f]*//g' -e 's/ (BuildId[^)]*)//' -e 's/^ *#[0-9]* *//' | paste -sd '<' -
        done | sort | uniq -c | sort -rn | sed 's/^/    /'
    fi
done
exit $status
