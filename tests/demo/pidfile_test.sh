#!/usr/bin/env bash
# pidfile_test.sh DEMO-SERVICE.SH: demo_service_running against pid files
# naming stand-in processes (argument zero and arguments as the inetd of
# a demo service has them), a process that has ended, and malformed files.
set -uo pipefail
. "$1"
dir=$(mktemp -d)
home=$dir/demo
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$dir"' EXIT

# start NAME ARGUMENT...: a process whose command line is NAME ARGUMENT...;
# sets pid.  It ends by itself after 30 seconds, or with its sleep when
# stopped; it holds none of the test's output open.
start() {
  local name=$1
  shift
  (exec -a "$name" bash -c 'trap "kill \$s; exit" TERM; sleep 30 & s=$!; wait' "$@") \
    < /dev/null > /dev/null 2>&1 &
  pid=$!
  pids+=("$pid")
}

# Each case: the expected answer (yes/no), then the process's command line.
cases=(
  "yes|/usr/sbin/inetd|-d|$home/svc-inetd.conf"
  "yes|$dir/bin/zorodbc-inetd|$home/svc.port|$dir/bin/zorodbc-oracle|svc"
  "no|/usr/sbin/inetd|-d|$dir/other/svc-inetd.conf"
  "no|$dir/bin/zorodbc-inetd|$home/other.port|$dir/bin/zorodbc-oracle|other"
  "no|$dir/bin/zorodbc-inetd|$home/svc-inetd.conf.old"
  "no|/usr/bin/vi|$home/svc-inetd.conf"
  "no|/usr/sbin/inetd"
)
failed=0
check() {
  local expected=$1 what=$2 got=no
  demo_service_running "$dir/svc.pid" "$home" svc && got=yes
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $what: expected $expected, got $got"
    failed=1
  fi
}

# The command line is read while the stand-in has not yet become sleep: it
# is given time to start, and the case waits no longer than 5 seconds.
for c in "${cases[@]}"; do
  IFS='|' read -r -a words <<< "$c"
  start "${words[@]:1}"
  for _ in $(seq 50); do
    [ "$(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | cut -d' ' -f1)" = "${words[1]}" ] && break
    sleep 0.1
  done
  echo "$pid" > "$dir/svc.pid"
  check "${words[0]}" "${words[*]:1}"
done

# A service that has ended: its pid file is stale.
start /usr/sbin/inetd -d "$home/svc-inetd.conf"
kill "$pid"
wait "$pid" 2>/dev/null
echo "$pid" > "$dir/svc.pid"
check no "an ended process"

for content in "" "0" "-1" "abc" "1 2" "\$(echo 1)"; do
  printf '%s\n' "$content" > "$dir/svc.pid"
  check no "pid file '$content'"
done
rm -f "$dir/svc.pid"
check no "no pid file"

[ "$failed" -eq 0 ] && echo "all cases passed"
exit "$failed"
