#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs the main job:
# a demo database for the Oracle layer (in demo/), a schema with a few rows,
# and a query through the layer's own calls.
#
# The demo passwords come from DEMO_SYSTEM_PASSWORD and DEMO_USER_PASSWORD;
# when unset, random ones are made and kept in demo/passwords (mode 0600).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build

bin=$PWD/build/bin
home=$PWD/demo
sid=demo
mkdir -p "$home"
chmod 700 "$home"
if [ -f "$home/passwords" ]; then
  . "$home/passwords"
fi
: "${DEMO_SYSTEM_PASSWORD:=$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')}"
: "${DEMO_USER_PASSWORD:=$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')}"
(umask 077; printf 'DEMO_SYSTEM_PASSWORD=%s\nDEMO_USER_PASSWORD=%s\n' \
   "$DEMO_SYSTEM_PASSWORD" "$DEMO_USER_PASSWORD" > "$home/passwords")

export ORACLE_HOME=$home ORACLE_SID=$sid
if [ ! -d "$home/dbs/$sid" ]; then
  echo "== creating database '$sid' under $home"
  ORADMIN_PASSWORD=$DEMO_SYSTEM_PASSWORD "$bin/oradmin" create
  ORADMIN_PASSWORD=$DEMO_USER_PASSWORD "$bin/oradmin" adduser scott
  ORADMIN_PASSWORD=$DEMO_USER_PASSWORD "$bin/oradmin" sql scott \
    "CREATE TABLE dept (deptno NUMBER(2) PRIMARY KEY, dname VARCHAR2(14), loc VARCHAR2(13))" \
    "INSERT INTO dept VALUES (10, 'ACCOUNTING', 'NEW YORK')" \
    "INSERT INTO dept VALUES (20, 'RESEARCH', 'DALLAS')" \
    "INSERT INTO dept VALUES (30, 'SALES', 'CHICAGO')"
fi
echo "== query as scott"
ORADMIN_PASSWORD=$DEMO_USER_PASSWORD "$bin/oradmin" sql scott \
  "SELECT deptno, dname, loc FROM dept ORDER BY deptno"

echo "== built programs (build/bin) and relink kit objects (build/relink)"
ls build/bin | tr '\n' ' '; echo
ls build/relink | tr '\n' ' '; echo
