#!/bin/sh
# Configures and builds Tallyport with a CMake preset (default: release) using Ninja and ccache.
set -eu
cd "$(dirname "$0")/.."
PRESET="${1:-release}"
JOBS="${TALLYPORT_JOBS:-2}"
cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET" -j "$JOBS"
