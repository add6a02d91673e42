#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs the main job:
# a demo database for the Oracle layer (in demo/), a schema with a few rows,
# a query through the layer's own calls, then the Oracle agent serving the
# demo database on a free loopback port (under openbsd-inetd with a private
# configuration when run as root, else under a small inetd stand-in) and
# one client session through it; the same for the Sybase agent on the demo
# server DEMO of the Sybase layer (a session showing its options, and a
# refused connect and why); then the Informix agent zorodbc on the
# Informix demo database the same way, when run as root (it logs each client
# in as a UNIX user: the demo user is an account of a copy of /etc, bound
# over the system's in a private mount namespace of that inetd only), and
# one client session through it.
#
# The demo passwords come from DEMO_SYSTEM_PASSWORD and DEMO_USER_PASSWORD;
# when unset, random ones are made and kept in demo/passwords (mode 0600).
# The agents keep running after the script; it prints how to stop them,
# and, as root, the command of each agent's interactive test (-inter)
# against its demo service.
#
# ZOR_DEMO_BIN=DIR takes the programs from DIR (the agents, the tools and
# the stand-in zorodbc-inetd) and sets up and builds nothing; ZOR_DEMO_HOME=DIR
# keeps the demo in DIR instead of demo/ (the test of the README's service
# commands, tests/demo/service_test.sh, runs it so).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/demo-service.sh
if [ -z "${ZOR_DEMO_BIN:-}" ]; then
  bash scripts/setup.sh
  if [ ! -f build/CMakeCache.txt ]; then
    echo "== first build of the whole project into build/ (agents, tools, tests):"
    echo "   roughly 5 minutes on 8 cores, 15 or more on 2; later runs rebuild only what changed"
  fi
  bash scripts/build.sh build
fi

bin=${ZOR_DEMO_BIN:-$PWD/build/bin}
home=${ZOR_DEMO_HOME:-$PWD/demo}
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

# ---- The Informix layer: a demo database queried through its calls -----

export INFORMIXDIR=$home/informix
if [ ! -d "$INFORMIXDIR/dbs/demo" ]; then
  echo "== creating Informix database 'demo' under $INFORMIXDIR"
  mkdir -p "$INFORMIXDIR"
  "$bin/ifxadmin" init OL 7.31
  "$bin/ifxadmin" create demo --log
  "$bin/ifxadmin" sql demo \
    "create table item (item_num integer not null, descr char(20), price money(8,2), added date)" \
    "insert into item values (1, 'kettle', 24.5, 36525)" \
    "insert into item values (2, 'teapot', 17.25, 36890)"
fi
echo "== query of the Informix database 'demo'"
"$bin/ifxadmin" sql demo "select item_num, descr, price, added from item order by item_num"

# ---- The Sybase layer: a demo server and a script run on it -------------

export SYBASE=$home/sybase
if [ ! -d "$SYBASE/data/DEMO" ]; then
  echo "== creating Sybase server 'DEMO' under $SYBASE"
  mkdir -p "$SYBASE"
  SYBADMIN_PASSWORD=$DEMO_SYSTEM_PASSWORD "$bin/sybadmin" -S DEMO create
  "$bin/sybadmin" -S DEMO createdb pubs
  SYBADMIN_PASSWORD=$DEMO_USER_PASSWORD "$bin/sybadmin" -S DEMO addlogin guy pubs
  "$bin/sybadmin" -S DEMO adduser pubs guy
  # guy makes his tables in pubs: dbo (sa) grants it.
  SYBADMIN_PASSWORD=$DEMO_SYSTEM_PASSWORD "$bin/sybadmin" -S DEMO run sa <<'EOF_SQL'
use pubs
go
grant create table, create view, create procedure to guy
go
EOF_SQL
  SYBADMIN_PASSWORD=$DEMO_USER_PASSWORD "$bin/sybadmin" -S DEMO run guy <<'EOF_SQL'
create table titles (title_id char(6) NOT NULL, title varchar(40) NOT NULL, price money NULL, pubdate datetime NULL)
insert into titles values ('BU1032', 'The Busy Executive', 19.99, 'Jun 12 1991')
insert into titles values ('PC8888', 'Secrets of Silicon Valley', 20.00, '1994-06-12')
go
EOF_SQL
fi
echo "== a script run as guy on the Sybase server 'DEMO'"
SYBADMIN_PASSWORD=$DEMO_USER_PASSWORD "$bin/sybadmin" -S DEMO run guy <<'EOF_SQL'
select title_id, title, price, pubdate from titles order by title_id
go
select name, type from sysobjects where type = 'U'
go
EOF_SQL

# ---- The agent on the demo database -------------------------------------

host=127.0.0.1
access=$home/access.conf
trace=$home/agent-trace.txt

# Who may use the demo database through the agent: the demo user, and no
# one else (a user that no [DENIED] line matches would be let in).  The
# Oracle agent compares the database's name in capitals, as the user's.
# Written only when missing: an edited file is kept.
[ -f "$access" ] || cat > "$access" <<EOF_ACCESS
# Access to the demo database through the agent (see README): SCOTT may
# use it; every other user is refused by the [DENIED] line *,*,*.
[ALLOWED]
${sid^^},SCOTT,*
[DENIED]
*,*,*
[${sid^^}]
DBMSNAME = Oracle
EOF_ACCESS

# Words put in front of the inetd that serve_agent starts (a wrapper).
serve_prefix=()
# The account inetd runs an agent as (serve_agent, as root only).
serve_user=root

# The Oracle and Sybase agents never change user, so as root the demo runs
# them as the unprivileged account nobody, which owns their databases,
# access files and traces; the Informix agent alone needs root, to become
# each client's account.  No account of the machine is made or changed.
agent_user=root
if [ "$(id -u)" -eq 0 ] && [ -x /usr/sbin/inetd ] && getent passwd nobody >/dev/null; then
  agent_user=nobody
fi
# give_agent PATH...: the paths become the agent account's (traces are made
# empty first, so that the agent can write them).
give_agent() {
  [ "$agent_user" != root ] || return 0
  local path
  for path in "$@"; do
    [ -e "$path" ] || (umask 077 && : > "$path")
    chown -R "$agent_user:" "$path"
  done
}
# give_access FILE: an access file stays root's, readable by the agent's
# group only, so that the account it governs cannot change it.
give_access() {
  if [ "$agent_user" != root ]; then
    chown "root:$(id -gn "$agent_user")" "$1"
    chmod 640 "$1"
  else
    chmod 600 "$1"
  fi
}

# True when a socket listens on the TCP port (of any address), read from
# the kernel's tables: nothing connects, so no agent is started for it.
port_open() {
  local hex
  hex=$(printf '%04X' "$1")
  awk -v port=":$hex" '$4 == "0A" && substr($2, length($2) - 4) == port { found = 1 }
    END { exit !found }' /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# serve_agent PROGRAM SERVICE [NAME=value ...] [-- ARGUMENT ...]
# Serves build/bin/PROGRAM on a free loopback port as inetd starts it, with
# argument zero SERVICE, the ARGUMENTs, and the NAME=value definitions added
# to the environment: under openbsd-inetd in the foreground with a
# configuration of its own when run as root (the machine's inetd and its
# configuration stay untouched), else under the inetd stand-in
# zorodbc-inetd.  A service of an earlier run is stopped first (by the id
# it recorded in $home/SERVICE.pid, once that process is found to be still
# the service; otherwise the stale pid file is only removed).  Sets port,
# how and pidfile.
serve_agent() {
  local program=$1 service=$2
  shift 2
  local defines=() arguments=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do defines+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  arguments=("$@")
  pidfile=$home/$service.pid
  # An earlier run's service: the one its pid file names, and any other
  # inetd serving the same configuration (a lost pid file).
  local earlier
  earlier=$(demo_service_pids "$home" "$service")
  if [ -n "$earlier" ]; then
    # shellcheck disable=SC2086
    kill $earlier 2>/dev/null || true
    for _ in $(seq 50); do
      [ -n "$(demo_service_pids "$home" "$service")" ] || break
      sleep 0.1
    done
  fi
  rm -f "$pidfile"
  port=""
  if [ "$(id -u)" -eq 0 ] && [ -x /usr/sbin/inetd ]; then
    for p in $(seq 47000 47999); do
      if ! port_open "$p"; then port=$p; break; fi
    done
    [ -n "$port" ] || { echo "run: no free loopback port in 47000..47999" >&2; exit 1; }
    local conf=$home/$service-inetd.conf
    echo "$host:$port stream tcp nowait $serve_user $bin/$program $service ${arguments[*]}" > "$conf"
    # openbsd-inetd keeps its pid in /run/inetd.pid: each demo inetd has a
    # /run of its own (a private mount namespace), so the system's inetd
    # files and its service commands are left alone.
    mkdir -p "$home/run"
    chmod 755 "$home/run"
    env "${defines[@]}" setsid unshare -m --propagation private \
      sh -c 'mount --bind "$0" /run && exec "$@"' "$home/run" \
      "${serve_prefix[@]}" /usr/sbin/inetd -d "$conf" \
      > "$home/$service-inetd.log" 2>&1 < /dev/null &
    echo $! > "$pidfile"
    how="openbsd-inetd (configuration $conf)"
  else
    rm -f "$home/$service.port"
    env "${defines[@]}" setsid "$bin/zorodbc-inetd" "$home/$service.port" "$bin/$program" "$service" \
      "${arguments[@]}" > "$home/$service-inetd.log" 2>&1 < /dev/null &
    echo $! > "$pidfile"
    for _ in $(seq 50); do
      [ -s "$home/$service.port" ] && break
      sleep 0.1
    done
    port=$(cat "$home/$service.port" 2>/dev/null || true)
    [ -n "$port" ] || { echo "run: the inetd stand-in did not start (see $home/$service-inetd.log)" >&2; exit 1; }
    how="the inetd stand-in zorodbc-inetd"
  fi
  for _ in $(seq 50); do
    port_open "$port" && break
    sleep 0.1
  done
}

# inter_etc SERVICE USER PROGRAM ARGUMENT...: the entries of the demo
# service that the installation check of -inter looks for, in
# $home/SERVICE-inter/services and inetd.conf (the demo's inetd line names
# its address, which the check does not read, and the machine's /etc knows
# nothing of the demo); sets inter, the command that runs PROGRAM's
# interactive test as root with them bound over /etc/services and
# /etc/inetd.conf in a mount namespace of its own.  Empty where the
# service is not under openbsd-inetd.
inter_etc() {
  local service=$1 user=$2 program=$3
  shift 3
  inter=""
  [ "$(id -u)" -eq 0 ] && [ -x /usr/sbin/inetd ] && [ -e /etc/inetd.conf ] || return 0
  local dir=$home/$service-inter
  mkdir -p "$dir"
  echo "$service $port/tcp" > "$dir/services"
  echo "$service stream tcp nowait $user $bin/$program $service $*" > "$dir/inetd.conf"
  inter="unshare -m sh -c 'mount --bind \"\$0/services\" /etc/services && mount --bind \"\$0/inetd.conf\" /etc/inetd.conf && exec \"\$1\" -inter' $dir $bin/$program"
}

chmod 711 "$home"
give_agent "$home/dbs" "$trace"
give_access "$access"
serve_user=$agent_user
serve_agent zorodbc-oracle zorodbc-oracle ORACLE_HOME="$home" ORACLE_SID="$sid" -- \
  -output="$trace" -debug -config="$access" -DORACLE_HOME="$home"
serve_user=root

echo "== the agent serves database '$sid' on $host port $port under $how"
echo "== one client session: connect as scott, one query"
# The demo sessions that failed, each with where to look.
failures=()
ZOR_PASSWORD=$DEMO_USER_PASSWORD "$bin/zorodbc-query" -h "$host" -p "$port" -d "$sid" -u scott \
  "SELECT deptno, dname, loc FROM dept ORDER BY deptno" ||
  failures+=("the Oracle session failed (above; the agent's log: $home/zorodbc-oracle-inetd.log, its trace: $trace)")

oracle_port=$port oracle_how=$how oracle_pidfile=$pidfile
# Its interactive test as the agent's account (-DUSER=), which owns the
# database, so that the test leaves no file of root's in it.
inter_etc zorodbc-oracle "$agent_user" zorodbc-oracle -config="$access" -DORACLE_HOME="$home" \
  -DORACLE_SID="$sid" -DUSER="$agent_user"
oracle_inter=$inter

# ---- The Sybase agent on the demo server DEMO ---------------------------

saccess=$home/sybase-access.conf
strace=$home/sybase-agent-trace.txt
# Who may use the demo server through the agent: guy in pubs, and no one
# else.  Written only when missing, as the Oracle one.
[ -f "$saccess" ] || cat > "$saccess" <<EOF_ACCESS
# Access to the demo server DEMO through the Sybase agent (see README):
# guy may use pubs; everything else is refused by the [DENIED] line *,*,*.
[ALLOWED]
pubs,guy,*
[DENIED]
*,*,*
[pubs]
DBMSNAME = Sybase
EOF_ACCESS

give_agent "$SYBASE/data" "$strace"
give_access "$saccess"
serve_user=$agent_user
serve_agent zorodbc-sybase zorodbc-sybase SYBASE="$SYBASE" SYBSERVNAME=DEMO -- \
  -output="$strace" -debug -config="$saccess" -DSYBASE="$SYBASE" -DSYBSERVNAME=DEMO
serve_user=root

echo "== the Sybase agent serves the server 'DEMO' on $host port $port under $how"
echo "== one client session: connect as guy to pubs, the session's options"
ZOR_PASSWORD=$DEMO_USER_PASSWORD "$bin/zorodbc-query" -h "$host" -p "$port" -d pubs -u guy -o ||
  failures+=("the Sybase session failed (above; the agent's log: $home/zorodbc-sybase-inetd.log, its trace: $strace)")
echo "== a refused connect, and why"
ZOR_PASSWORD=not-the-password "$bin/zorodbc-query" -h "$host" -p "$port" -d pubs -u guy -o \
  2>&1 || true
inter_etc zorodbc-sybase "$agent_user" zorodbc-sybase -config="$saccess" -DSYBASE="$SYBASE" \
  -DSYBSERVNAME=DEMO
sybase_inter=$inter

echo "== the agents"
echo "   Oracle:    host $host, port $oracle_port, under $oracle_how, as $agent_user"
echo "   database:  $sid (ORACLE_HOME $home), user scott"
echo "   password:  DEMO_USER_PASSWORD in $home/passwords"
echo "   access:    $access; agent trace: $trace"
echo "   client:    ZOR_PASSWORD=... $bin/zorodbc-query -h $host -p $oracle_port -d $sid -u scott \"SELECT ...\""
echo "   stop it:   pkill -F $oracle_pidfile -f 'inetd .*/zorodbc-oracle(-inetd\.conf|\.port)' && rm $oracle_pidfile"
[ -z "$oracle_inter" ] || echo "   -inter:    $oracle_inter"
echo "   Sybase:    host $host, port $port, under $how, as $agent_user"
echo "   server:    DEMO (SYBASE $SYBASE), database pubs, user guy"
echo "   password:  DEMO_USER_PASSWORD in $home/passwords"
echo "   access:    $saccess; agent trace: $strace"
echo "   client:    ZOR_PASSWORD=... $bin/zorodbc-query -h $host -p $port -d pubs -u guy -o"
echo "   stop it:   pkill -F $pidfile -f 'inetd .*/zorodbc-sybase(-inetd\.conf|\.port)' && rm $pidfile"
[ -z "$sybase_inter" ] || echo "   -inter:    $sybase_inter"

# ---- The Informix agent on the Informix demo database ---------------------

if [ "$(id -u)" -eq 0 ] && [ -x /usr/sbin/inetd ] && command -v unshare >/dev/null &&
   command -v openssl >/dev/null; then
  ifxuser=ifxdemo
  accounts=$home/informix-accounts
  ifxaccess=$home/informix-access.conf
  ifxtrace=$home/zorodbc-trace.txt
  mkdir -p "$accounts"
  chmod 700 "$accounts"
  uid=$(cat "$accounts/uid" 2>/dev/null || true)
  if [ -z "$uid" ]; then
    uid=47100
    while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do uid=$((uid + 1)); done
    echo "$uid" > "$accounts/uid"
  fi
  # The demo user's account, in a copy of the whole of /etc (an account file
  # that the machine replaces by rename, as useradd and passwd do, would
  # drop a bind of that single file); its password is the demo user password
  # (read by openssl from its input, never an argument).
  hash=$(printf '%s\n' "$DEMO_USER_PASSWORD" | openssl passwd -6 -stdin)
  rm -rf "$accounts/etc" "$accounts/passwd" "$accounts/shadow" "$accounts/group"
  cp -a /etc "$accounts/etc"
  { grep -v "^$ifxuser:" /etc/passwd; echo "$ifxuser:x:$uid:$uid:Informix demo user:$INFORMIXDIR:/usr/sbin/nologin"; } > "$accounts/etc/passwd"
  { grep -v "^$ifxuser:" /etc/group; echo "$ifxuser:x:$uid:"; } > "$accounts/etc/group"
  (umask 077; { grep -v "^$ifxuser:" /etc/shadow; echo "$ifxuser:$hash:19000:0:99999:7:::"; } > "$accounts/etc/shadow")
  chmod 644 "$accounts/etc/passwd" "$accounts/etc/group"
  chmod 600 "$accounts/etc/shadow"
  # The demo database is the demo user's; the directories above it may be
  # passed through, and nothing else of demo/ is readable to it.
  chown -R "$uid:$uid" "$INFORMIXDIR/dbs/demo"
  chmod 711 "$home"
  chmod 755 "$INFORMIXDIR" "$INFORMIXDIR/dbs"
  chmod 644 "$INFORMIXDIR/engine.conf"
  # Written only when missing, as the others.
  [ -f "$ifxaccess" ] || cat > "$ifxaccess" <<EOF_ACCESS
# Access to the Informix demo database through zorodbc (see README):
# $ifxuser may use demo; everything else is refused by the [DENIED] line *,*,*.
[ALLOWED]
demo,$ifxuser,*
[DENIED]
*,*,*
[demo]
DBMSNAME = Informix
EOF_ACCESS
  chmod 600 "$ifxaccess"
  serve_prefix=(unshare -m --propagation private sh -c 'mount --bind "$0/etc" /etc && exec "$@"' "$accounts")
  serve_agent zorodbc zorodbc INFORMIXDIR="$INFORMIXDIR" -- \
    -output="$ifxtrace" -debug -config="$ifxaccess" -DINFORMIXDIR="$INFORMIXDIR"
  serve_prefix=()
  ifxport=$port
  ifxpidfile=$pidfile
  ifxhow=$how
  # The interactive test's entries go into the copy of /etc, which also
  # holds the demo user: the test binds it over /etc as the service does.
  { grep -v '^zorodbc[[:space:]]' /etc/services; echo "zorodbc $ifxport/tcp"; } > "$accounts/etc/services"
  { grep -v '^zorodbc[[:space:]]' /etc/inetd.conf 2>/dev/null
    echo "zorodbc stream tcp nowait root $bin/zorodbc zorodbc -config=$ifxaccess -DINFORMIXDIR=$INFORMIXDIR"
  } > "$accounts/etc/inetd.conf"
  chmod 644 "$accounts/etc/services" "$accounts/etc/inetd.conf"
  echo "== zorodbc serves the Informix database 'demo' on $host port $ifxport under $how"
  echo "== one client session: connect as $ifxuser, one query"
  ZOR_PASSWORD=$DEMO_USER_PASSWORD "$bin/zorodbc-query" -h "$host" -p "$ifxport" -d demo -u "$ifxuser" \
    "select item_num, descr from item order by item_num" ||
    failures+=("the Informix session failed (above; the agent's log: $home/zorodbc-inetd.log, its trace: $ifxtrace)")
  echo "== the Informix agent"
  echo "   Informix:  host $host, port $ifxport, under $ifxhow, as root"
  echo "   database:  demo (INFORMIXDIR $INFORMIXDIR)"
  echo "   user:      $ifxuser, an account of $accounts/etc only"
  echo "   password:  DEMO_USER_PASSWORD in $home/passwords"
  echo "   access:    $ifxaccess; agent trace: $ifxtrace"
  echo "   client:    ZOR_PASSWORD=... $bin/zorodbc-query -h $host -p $ifxport -d demo -u $ifxuser \"SELECT ...\""
  echo "   stop it:   pkill -F $ifxpidfile -f 'inetd .*/zorodbc(-inetd\.conf|\.port)' && rm $ifxpidfile"
  echo "   -inter:    unshare -m sh -c 'mount --bind \"\$0\" /etc && exec \"\$1\" -inter' $accounts/etc $bin/zorodbc"
else
  echo "== the Informix agent zorodbc is served only when run as root (it logs clients in as UNIX users)"
fi

if [ -z "${ZOR_DEMO_BIN:-}" ]; then
  echo "== built programs (build/bin) and relink kit objects (build/relink)"
  ls build/bin | tr '\n' ' '; echo
  ls build/relink | tr '\n' ' '; echo
fi
if [ ${#failures[@]} -gt 0 ]; then
  for failure in "${failures[@]}"; do echo "run: $failure" >&2; done
  exit 1
fi
