#!/bin/sh
# Installs what is needed, builds, and runs the demo imports on the embedded default database (SQLite):
# demo_products.cfg loads data/demo/products.csv, demo_prices.cfg updates the prices from prices.xlsx.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
sh scripts/build.sh release
BIN=build/release/bin
LOG="$(mktemp)"
trap 'rm -f "$LOG"' EXIT
"$BIN/tallyport-run" demo_products | tee "$LOG"
"$BIN/tallyport-run" demo_prices | tee -a "$LOG"
echo
echo "Demo database: $BIN/demo/demo.db, log files: $BIN/log/"
grep -h '^#RESULT#:' "$LOG" | tail -n 1
