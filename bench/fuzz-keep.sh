#!/bin/sh
# Keeps the small inputs of the last fuzzing runs as the project's corpus: for each target, the inputs of
# build/fuzz/corpus/<target>/ of at most MAXBYTES bytes (4096 by default) that add coverage, merged by
# libFuzzer into fuzz/corpus/<target>/. The real fixture files are never kept (they are not the project's).
#
#   bench/fuzz-keep.sh [MAXBYTES] [TARGET...]      e.g. bench/fuzz-keep.sh 4096 xls mdb
set -eu

MAXBYTES=${1:-4096}
[ $# -gt 0 ] && shift
TARGETS=${*:-"csv xlsx xls dbf mdb"}

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$ROOT/build/fuzz"
export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1:${ASAN_OPTIONS:-}"
for t in $TARGETS; do
    [ -x "$BUILD/fuzz_$t" ] && [ -d "$BUILD/corpus/$t" ] || continue
    small=$(mktemp -d)
    find "$BUILD/corpus/$t" -type f ! -name 'seed-*' -size -"$((MAXBYTES + 1))"c -exec cp {} "$small/" \;
    mkdir -p "$ROOT/fuzz/corpus/$t"
    "$BUILD/fuzz_$t" -merge=1 -max_len="$MAXBYTES" -timeout=20 "$ROOT/fuzz/corpus/$t" "$small" \
        >"$BUILD/keep_$t.log" 2>&1 || true
    rm -rf "$small"
    echo "fuzz_$t: $(ls "$ROOT/fuzz/corpus/$t" | wc -l) inputs kept, $(du -sk "$ROOT/fuzz/corpus/$t" | cut -f1) KB"
done
