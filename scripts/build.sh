#!/bin/sh
# Configures and builds Tallyport with a CMake preset (default: release) using Ninja and ccache.
set -eu
cd "$(dirname "$0")/.."
PRESET="${1:-release}"
JOBS="${TALLYPORT_JOBS:-2}"
# TALLYPORT_WERROR=ON makes warnings errors (CI sets it).
cmake --preset "$PRESET" -DTALLYPORT_WERROR="${TALLYPORT_WERROR:-OFF}" >/dev/null
cmake --build --preset "$PRESET" -j "$JOBS"
