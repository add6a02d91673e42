#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test the agents.
set -euo pipefail
pkgs=(g++ cmake make binutils pkg-config googletest libgtest-dev libgmock-dev
      libbenchmark-dev libsqlite3-dev sqlite3 libcrypt-dev openbsd-inetd
      util-linux openssl procps ccache ninja-build postgresql libpq-dev clang libclang-rt-dev lld
      clang-format)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
