#!/bin/sh
# Builds the libFuzzer targets of the file readers with clang (fuzz/, a project of its own) and runs each
# for SECONDS seconds, seeded with the real fixture files of its kind. Prints per target the runs made,
# the coverage reached and the crashes found (their inputs are kept in build/fuzz/artifacts/<target>/).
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
    log="$BUILD/fuzz_$t.log"
    set +e
    (cd "$artifacts" && "$BUILD/fuzz_$t" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout=20 \
        -max_len=1048576 -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1)
    rc=$?
    set -e
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*' || echo "?")
    crashes=$(ls "$artifacts" | grep -c -E '^(crash|leak|timeout|oom)-' || true)
    echo "fuzz_$t: ${SECONDS_EACH}s, $runs runs, coverage $cov edges, exit $rc, $crashes crash/timeout/oom inputs in $artifacts"
    if [ "$rc" -ne 0 ]; then
        status=1
        grep -m 1 -E 'ERROR: |runtime error|SUMMARY' "$log" || true
    fi
done
exit $status
