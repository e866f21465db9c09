#!/bin/sh
# Builds the Debian package (scripts/package.sh), checks its contents and control fields, runs lintian on it
# when installed (errors fail), then extracts it into a temporary root and runs the programs from the
# extracted /usr/bin: --version, and the demo imports with a temporary --home and in the user's data folder.
set -eu
cd "$(dirname "$0")/.."

DEB="$(sh scripts/package.sh | tail -n 1)"
echo "package: $DEB"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/tallyport-package.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT INT TERM
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

VERSION="$(sed -n 's/^project(Tallyport VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
case "$DEB" in
*/tallyport_"$VERSION"_"$(dpkg --print-architecture)".deb) ;;
*) fail "package name $DEB is not tallyport_${VERSION}_$(dpkg --print-architecture).deb" ;;
esac

# Contents
dpkg-deb -c "$DEB" | awk '{ print $6 }' | sed 's|^\./|/|' >"$WORK/contents"
for path in \
    /usr/bin/tallyport /usr/bin/tallyport-run /usr/bin/tallyport-export \
    /usr/lib/tallyport/tallyport-reader \
    /usr/share/tallyport/data/udl_import/ /usr/share/tallyport/data/demo/demo_products.cfg \
    /usr/share/tallyport/data/demo/products.csv /usr/share/tallyport/data/demo/schema.sql \
    /usr/share/applications/tallyport.desktop \
    /usr/share/icons/hicolor/scalable/apps/tallyport.svg \
    /usr/share/icons/hicolor/16x16/apps/tallyport.png /usr/share/icons/hicolor/22x22/apps/tallyport.png \
    /usr/share/icons/hicolor/32x32/apps/tallyport.png \
    /usr/share/man/man1/tallyport.1.gz /usr/share/man/man1/tallyport-run.1.gz \
    /usr/share/man/man1/tallyport-export.1.gz \
    /usr/share/doc/tallyport/copyright /usr/share/doc/tallyport/scheduling.md; do
    grep -qx "$path" "$WORK/contents" || fail "$path is not in the package"
done
for udl in data/udl_import/*; do
    grep -qx "/usr/share/tallyport/$udl" "$WORK/contents" || echo "$udl"
done >"$WORK/missing-udl"
[ ! -s "$WORK/missing-udl" ] || fail "data-link templates missing: $(tr '\n' ' ' <"$WORK/missing-udl")"

# Control fields: the version from CMake, Depends from dpkg-shlibdeps (the Qt libraries are linked).
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "Version is not $VERSION"
DEPENDS="$(dpkg-deb -f "$DEB" Depends)"
echo "Depends: $DEPENDS"
for lib in libqt6core6 libqt6widgets6 libqt6sql6 libc6 libqt6sql6-sqlite; do
    echo "$DEPENDS" | grep -q "$lib" || fail "Depends lacks $lib"
done

# Desktop entry and manual pages
if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate data/tallyport.desktop || fail "the desktop entry does not validate"
fi
grep -q '^Categories=.*Office;.*Database;' data/tallyport.desktop || fail "desktop entry category"

# Extracted into a temporary root, the programs find the reader, the program data and their folders.
ROOTDIR="$WORK/root"
dpkg-deb -x "$DEB" "$ROOTDIR"
for page in tallyport tallyport-run tallyport-export; do
    zcat "$ROOTDIR/usr/share/man/man1/$page.1.gz" | sed 's/\\-/-/g' >"$WORK/$page.1"
    grep -q '^\.SH "EXIT STATUS"' "$WORK/$page.1" || fail "$page(1) has no EXIT STATUS section"
    grep -q -- '--version' "$WORK/$page.1" || fail "$page(1) lacks the options of --help"
done
zcat "$ROOTDIR/usr/share/doc/tallyport/changelog.gz" | head -n 1 | grep -qF "tallyport ($VERSION)" ||
    fail "the changelog does not name version $VERSION"
grep -q '^\.SH SIGNALS' "$WORK/tallyport-run.1" || fail "tallyport-run(1) has no SIGNALS section"
grep -q '^\.SH CONFIGURATIONS' "$WORK/tallyport-run.1" || fail "tallyport-run(1) has no CONFIGURATIONS section"

unset TALLYPORT_READER TALLYPORT_RUNTIME_DIR
export QT_QPA_PLATFORM=offscreen
BIN="$ROOTDIR/usr/bin"
out="$("$BIN/tallyport-run" --version)" || fail "tallyport-run --version failed"
[ "$out" = "tallyport-run $VERSION" ] || fail "tallyport-run --version printed '$out'"
out="$("$BIN/tallyport" --version)" || fail "tallyport --version failed"
[ "$out" = "tallyport $VERSION" ] || fail "tallyport --version printed '$out'"

# The demo with --home: products.csv (text reader), then prices.xlsx through the reader process.
HOMEDIR="$WORK/home"
mkdir -p "$HOMEDIR"
"$BIN/tallyport-run" --home "$HOMEDIR" demo_products >"$WORK/products.log" 2>&1 ||
    fail "demo_products ended with $? (log: $(tail -n 5 "$WORK/products.log"))"
"$BIN/tallyport-run" --home "$HOMEDIR" demo_prices >"$WORK/prices.log" 2>&1 ||
    fail "demo_prices ended with $? (log: $(tail -n 5 "$WORK/prices.log"))"
rows="$(sqlite3 "$HOMEDIR/demo/demo.db" 'SELECT COUNT(*) FROM products' 2>&1)"
[ "$rows" -gt 0 ] 2>/dev/null || fail "the demo database has no products after the run ($rows)"
for udl in data/udl_import/*; do
    [ -f "$HOMEDIR/udl_import/$(basename "$udl")" ] || fail "$(basename "$udl") not put into --home"
done

# Without --home the installed program uses the user's data folder, never the folder of its executables.
USERDATA="$WORK/xdg"
XDG_DATA_HOME="$USERDATA" "$BIN/tallyport-run" demo_products >"$WORK/user.log" 2>&1 ||
    fail "demo_products in the user's data folder ended with $? (log: $(tail -n 5 "$WORK/user.log"))"
[ -f "$USERDATA/tallyport/config/demo_products.cfg" ] || fail "no configuration in \$XDG_DATA_HOME/tallyport/config"
[ ! -e "$BIN/config" ] || fail "the installed program wrote config/ beside its executable"

# lintian: errors fail, warnings are printed.
if command -v lintian >/dev/null 2>&1; then
    lintian --tag-display-limit 0 "$DEB" >"$WORK/lintian.log" 2>&1 || true
    cat "$WORK/lintian.log"
    ! grep -q '^E:' "$WORK/lintian.log" || fail "lintian reports errors"
fi

if [ "$failures" -gt 0 ]; then
    echo "package test: $failures failure(s)" >&2
    exit 1
fi
echo "package test: passed"
