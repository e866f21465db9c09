#!/bin/sh
# Installs what is needed, builds, starts the test servers and runs every test.
#   scripts/test.sh [preset]     preset: release (default) or sanitize
set -eu
cd "$(dirname "$0")/.."
PRESET="${1:-release}"

sh scripts/install-deps.sh
sh scripts/build.sh "$PRESET"

if [ -f scripts/test-servers.sh ]; then
    ENVFILE="$(mktemp)"
    sh scripts/test-servers.sh start "$ENVFILE"
    trap 'sh scripts/test-servers.sh stop "$ENVFILE"; rm -f "$ENVFILE"' EXIT INT TERM
    # shellcheck disable=SC1090
    . "$ENVFILE"
fi

ctest --preset "$PRESET" -j 2

# The Debian package: built, checked with lintian, extracted and run from its /usr/bin (a few seconds).
if [ "$PRESET" = release ] && command -v dpkg-deb >/dev/null 2>&1; then
    sh scripts/package-test.sh
fi
