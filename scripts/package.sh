#!/bin/sh
# Builds the release preset and writes the Debian package dist/tallyport_<version>_<arch>.deb with CPack.
# Needs dpkg-dev (dpkg-shlibdeps computes Depends) and help2man (the manual pages): scripts/install-deps.sh.
set -eu
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
if ! command -v help2man >/dev/null 2>&1; then
    echo "help2man is missing (sh scripts/install-deps.sh): the package needs it for its manual pages" >&2
    exit 2
fi
sh scripts/build.sh release
WORK="$ROOT/build/release/package"
rm -rf "$WORK/cpack"
(cd build/release && cpack -G DEB -B "$WORK/cpack" >"$WORK/cpack.log") || {
    cat "$WORK/cpack.log" >&2
    exit 1
}
mkdir -p dist
for deb in "$WORK"/cpack/*.deb; do
    mv "$deb" dist/
    echo "dist/$(basename "$deb")"
done
