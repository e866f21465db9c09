#!/bin/sh
# Installs every Debian package that Tallyport, its tests and its benchmarks need.
# Idempotent: packages already present are left as they are.
set -eu

PACKAGES="
  build-essential g++ cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-mysql libqt6sql6-odbc
  libgl-dev
  libmdb3 mdbtools-dev libxlsxwriter-dev libzip-dev libexpat1-dev
  libcurl4-openssl-dev libssl-dev libpq-dev libmariadb-dev
  unixodbc unixodbc-dev odbc-postgresql libsqliteodbc
  sqlite3 libsqlite3-dev postgresql mariadb-server mariadb-client
  python3 python3-aiosmtpd
  xvfb xauth
  dpkg-dev lintian help2man
  clang-format clang-tidy
  googletest libgtest-dev libgmock-dev
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  # shellcheck disable=SC2086
  apt-get install -y --no-install-recommends $missing
fi
