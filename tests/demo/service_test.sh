#!/usr/bin/env bash
# service_test.sh RUN.SH README CMAKE BUILD-DIR STAND-IN: the README's
# commands for the service on a scratch prefix: the programs installed with
# its install line (build folder and prefix replaced), the demo services
# started with the run script on the installed programs (ZOR_DEMO_BIN, so
# nothing is built; ZOR_DEMO_HOME, so the tree's demo/ is not touched),
# stopped with its stop lines run from the folder above the demo,
# restarted by the run script, stopped or still running, and removed with
# its teardown lines; as root also the access files' owner and each agent's
# interactive test with the command the run prints.
set -uo pipefail
run=$1 readme=$2 cmake=$3 build=$4 standin=$5
. "$(dirname "$run")/demo-service.sh"
dir=$(mktemp -d)
# As root the demo runs the Oracle and Sybase agents as nobody, which must
# reach the installed programs, as under /usr/local.
chmod 755 "$dir"
home=$dir/demo
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# Whatever a failing step left running goes with the test.
cleanup() {
  local f
  for f in "$home"/*.pid; do
    [ -f "$f" ] || continue
    local service=${f##*/}
    demo_service_running "$f" "$home" "${service%.pid}" && kill "$(cat "$f")" 2>/dev/null
  done
  rm -rf "$dir"
}
trap cleanup EXIT

# readme_line PATTERN: the README's command line (indented by four blanks)
# that starts with PATTERN, without the indentation.
readme_line() {
  local line
  line=$(grep -m1 -F -- "    $1" "$readme") || return 1
  echo "${line#    }"
}

# alive PID: true while the process runs (not a zombie).
alive() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# gone PID: true once the process has ended, waiting at most 5 seconds.
gone() {
  for _ in $(seq 50); do
    alive "$1" || return 0
    sleep 0.1
  done
  return 1
}

# ---- Install ---------------------------------------------------------------
install=$(readme_line "cmake --install build --component programs --prefix /usr/local") ||
  { echo "FAIL: no install line in the README"; exit 1; }
read -r -a words <<<"$install"
for k in "${!words[@]}"; do
  case ${words[$k]} in
    cmake) words[$k]=$cmake ;;
    build) words[$k]=$build ;;
    /usr/local) words[$k]=$dir/prefix ;;
  esac
done
"${words[@]}" > "$dir/install.log" 2>&1 || { cat "$dir/install.log"; fail "install"; exit 1; }
for program in libexec/zorodbc-oracle libexec/zorodbc-sybase libexec/zorodbc libexec/zorload \
  bin/zorodbc-query bin/oradmin bin/sybadmin bin/ifxadmin; do
  [ -x "$dir/prefix/$program" ] || fail "$program not installed"
  mode=$(stat -c %a "$dir/prefix/$program" 2>/dev/null)
  [ "$mode" = 755 ] || fail "$program has mode $mode"
done
[ $failed -eq 0 ] || exit 1
# The run script finds every program in one folder.
mkdir "$dir/bin"
ln -s "$dir"/prefix/bin/* "$dir"/prefix/libexec/* "$standin" "$dir/bin/"

# ---- Start, stop, restart --------------------------------------------------
# start LOG: the run script on the installed programs; its output in LOG.
start() {
  (cd "$dir" && ZOR_DEMO_BIN=$dir/bin ZOR_DEMO_HOME=$home bash "$run") > "$1" 2>&1 ||
    fail "the run script failed: $(tail -5 "$1")"
  grep -q "ACCOUNTING" "$1" || fail "no rows from the Oracle agent in $1"
}

services=(zorodbc-oracle zorodbc-sybase)
[ "$(id -u)" -eq 0 ] && [ -x /usr/sbin/inetd ] && services+=(zorodbc)
stop_oracle=$(readme_line "pkill -F demo/zorodbc-oracle.pid") ||
  { echo "FAIL: no stop line in the README"; exit 1; }

# stop: the README's stop line for each service (the Oracle one, with the
# service's name for the others), run from the folder above the demo.
stop() {
  local service pid
  for service in "${services[@]}"; do
    pid=$(cat "$home/$service.pid" 2>/dev/null) || { fail "no pid file for $service"; continue; }
    (cd "$dir" && bash -c "${stop_oracle//zorodbc-oracle/$service}") ||
      fail "the stop line failed for $service"
    gone "$pid" || fail "$service (pid $pid) still runs after its stop line"
    [ ! -e "$home/$service.pid" ] || fail "the stop line left $service's pid file"
  done
}

# pids: the services' recorded process ids, in the order of services.
pids() {
  local service
  for service in "${services[@]}"; do cat "$home/$service.pid" 2>/dev/null || echo none; done
}

# The system's inetd pid file, as it was: the demo's inetds have their own.
system_pid=$(cat /run/inetd.pid 2>/dev/null || echo none)
start "$dir/start.log"
[ "$(cat /run/inetd.pid 2>/dev/null || echo none)" = "$system_pid" ] ||
  fail "the demo changed /run/inetd.pid"
# Each trace holds the session the run showed, not a probe of its port.
grep -q "dept" "$home/agent-trace.txt" || fail "the Oracle trace does not hold the session"
grep -q "QelReqConnect" "$home/sybase-agent-trace.txt" || fail "the Sybase trace does not hold the session"
# As root under openbsd-inetd, the agents that never change user serve as
# nobody: their traces are that account's files, written by the session.
if [ "$(id -u)" -eq 0 ] && [ -x /usr/sbin/inetd ] && getent passwd nobody >/dev/null; then
  for trace in agent-trace.txt sybase-agent-trace.txt; do
    [ "$(stat -c %U "$home/$trace" 2>/dev/null)" = nobody ] || fail "$trace is not nobody's"
    [ -s "$home/$trace" ] || fail "$trace is empty: no session was traced"
  done
  grep -q " nowait nobody " "$home/zorodbc-oracle-inetd.conf" || fail "the Oracle agent is not served as nobody"
  grep -q " nowait root " "$home/zorodbc-inetd.conf" || fail "the Informix agent is not served as root"
  # The access files are root's, readable by the agent's group only.
  for access in access.conf sybase-access.conf; do
    [ "$(stat -c '%U %a' "$home/$access")" = "root 640" ] || fail "$access is $(stat -c '%U %a' "$home/$access")"
  done
  # Each agent's interactive test, with the command the run printed, at a
  # terminal: its check finds the demo's entries, and it lists objects.
  if command -v script >/dev/null; then
    . "$home/passwords"
    inputs=("scott\n$DEMO_USER_PASSWORD\nq\n" "pubs\nguy\n$DEMO_USER_PASSWORD\nq\n"
            "demo\nifxdemo\n$DEMO_USER_PASSWORD\nq\n")
    lists=('"USER\$", 1' '"sysobjects"' '"systables", 1')
    k=0
    while IFS= read -r inter; do
      printf "${inputs[$k]}" | timeout 60 script -qec "$inter" /dev/null > "$dir/inter$k.log" 2>&1
      grep -q "${lists[$k]}" "$dir/inter$k.log" ||
        fail "the interactive test $k: $(tail -3 "$dir/inter$k.log")"
      k=$((k + 1))
    done < <(sed -n 's/^   -inter:    //p' "$dir/start.log")
    [ $k -eq ${#services[@]} ] || fail "$k interactive test commands for ${#services[@]} services"
    grep -q "Log as nobody" "$dir/inter0.log" || fail "the Oracle agent's test did not run as nobody"
  fi
fi
# The README's check of the whole road, on the demo's Oracle service: its
# host, port, database and user replaced, the demo user's password given.
check=$(readme_line 'ZOR_PASSWORD=... zorodbc-query -h HOST -p 7011') ||
  fail "no check query in the README"
if [ -n "$check" ]; then
  port=$(sed -n 's/.*Oracle: *host [^,]*, port \([0-9]*\),.*/\1/p' "$dir/start.log")
  . "$home/passwords"
  check=${check#ZOR_PASSWORD=... }
  check=${check/zorodbc-query/$dir/bin/zorodbc-query}
  check=${check/-h HOST/-h 127.0.0.1}
  check=${check/-p 7011/-p $port}
  check=${check/-d prod/-d demo}
  (cd "$dir" && ZOR_PASSWORD=$DEMO_USER_PASSWORD bash -c "$check") > "$dir/check.log" 2>&1 ||
    fail "the README's check query failed: $(tail -3 "$dir/check.log")"
  grep -q "DEPT" "$dir/check.log" || fail "the check query does not list the demo's table"
fi
read -r -a first <<<"$(pids | tr '\n' ' ')"
for k in "${!services[@]}"; do
  demo_service_running "$home/${services[$k]}.pid" "$home" "${services[$k]}" ||
    fail "${services[$k]} is not running after the start"
done
stop
# Restarted when stopped, then again while it runs: the earlier service is
# stopped and a new one serves.
start "$dir/restart.log"
read -r -a second <<<"$(pids | tr '\n' ' ')"
start "$dir/restart-running.log"
read -r -a third <<<"$(pids | tr '\n' ' ')"
for k in "${!services[@]}"; do
  service=${services[$k]}
  demo_service_running "$home/$service.pid" "$home" "$service" ||
    fail "$service is not running after the restarts"
  [ "${second[$k]}" != "${third[$k]}" ] || fail "$service was not restarted while running"
  gone "${second[$k]}" || fail "$service: the earlier process ${second[$k]} still runs"
done
# A lost pid file: the next run still finds the running service by its
# configuration and replaces it.
lost=$(cat "$home/zorodbc-oracle.pid")
rm "$home/zorodbc-oracle.pid"
start "$dir/lost-pidfile.log"
gone "$lost" || fail "a service whose pid file was lost still runs after a new run"
# A session that fails fails the run, with the reason: the Sybase access
# file (kept by later runs) refuses the demo user.
cp "$home/sybase-access.conf" "$dir/sybase-access.saved"
printf '[ALLOWED]\n[DENIED]\n*,guy,*\n' > "$home/sybase-access.conf"
if (cd "$dir" && ZOR_DEMO_BIN=$dir/bin ZOR_DEMO_HOME=$home bash "$run") > "$dir/refused.log" 2>&1; then
  fail "the run succeeded though its Sybase session was refused"
fi
grep -q "run: the Sybase session failed" "$dir/refused.log" || fail "no reason for the failed run"
cp "$dir/sybase-access.saved" "$home/sybase-access.conf"
# The README's teardown, from the folder above the demo: every service
# stopped, the demo gone.
read -r -a last <<<"$(pids | tr '\n' ' ')"
halt=$(readme_line "for s in zorodbc-oracle zorodbc-sybase zorodbc;") || fail "no teardown in the README"
remove=$(readme_line "rm -rf demo") || fail "no removal of the demo in the README"
(cd "$dir" && bash -c "$halt" && bash -c "$remove") || fail "the teardown failed"
for pid in "${last[@]}"; do gone "$pid" || fail "process $pid still runs after the teardown"; done
[ ! -e "$home" ] || fail "the teardown left $home"
[ $failed -eq 0 ] && echo "PASS"
exit $failed
