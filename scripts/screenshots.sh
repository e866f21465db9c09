#!/bin/sh
# Pictures of the main window and the import wizard for the documentation: starts tallyport under a virtual
# X display on the demo configuration (installed into a fresh program directory) and saves
# docs/screenshots/1-configuration.png ... 4-details.png (the four tabs), wizard-0-loading.png ...
# wizard-4-update-log.png, 5-run-in-progress.png, 6-select-file.png, 7-about.png, 8-small-screen.png and
# 9-data-viewer.png, and the grid dialogs dialog-find.png, dialog-set-filter.png, dialog-cell-conditions.png,
# dialog-table-properties.png and dialog-fields.png, and the memo and picture viewers dialog-memo-viewer.png
# and dialog-picture-viewer.png.
# Usage: scripts/screenshots.sh [BIN_DIR]   (default build/release/bin; build it with scripts/build.sh)
set -eu
cd "$(dirname "$0")/.."
BIN="${1:-build/release/bin}"
if [ ! -x "$BIN/tallyport" ]; then
    echo "tallyport not found in $BIN; build it first (sh scripts/build.sh release)" >&2
    exit 2
fi
HOME_DIR="$(mktemp -d)"
trap 'rm -rf "$HOME_DIR"' EXIT
OUT="$(pwd)/docs/screenshots"
mkdir -p "$OUT"
xvfb-run -a -s "-screen 0 1024x768x24" "$BIN/tallyport" "/home=$HOME_DIR" --screenshot "$OUT"
ls -1 "$OUT"/*.png
