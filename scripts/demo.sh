#!/bin/sh
# Installs what is needed, builds, and runs the main job on the embedded default database.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
sh scripts/build.sh release
build/release/bin/tallyport-run --help
