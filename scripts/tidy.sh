#!/bin/sh
# Runs clang-tidy with the checks of .clang-tidy on the C++ sources changed against a commit (TIDY_BASE,
# default HEAD: the uncommitted changes), or on the files given. Uses the release build's compile commands.
#   scripts/tidy.sh [file.cpp ...]        TIDY_BASE=main~3 scripts/tidy.sh
set -eu
cd "$(dirname "$0")/.."
BUILD=build/release
[ -f "$BUILD/compile_commands.json" ] || sh scripts/build.sh release
if [ $# -gt 0 ]; then
    files="$*"
else
    files=$({
        git diff --name-only --diff-filter=AMR "${TIDY_BASE:-HEAD}" -- '*.cpp'
        git ls-files --others --exclude-standard -- '*.cpp'
    } | sort -u)
fi
if [ -z "$files" ]; then
    echo "No changed C++ sources."
    exit 0
fi
# shellcheck disable=SC2086
clang-tidy -p "$BUILD" --quiet $files
