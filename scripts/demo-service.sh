# Sourced by scripts/run.sh (and its test): how a demo service of an earlier
# run is recognised before it is stopped.

# demo_service_running PIDFILE HOME SERVICE
# True when the process PIDFILE names is still the service run.sh started
# for SERVICE in HOME: an inetd (openbsd-inetd, or the stand-in
# zorodbc-inetd) whose arguments name that service's own configuration
# (HOME/SERVICE-inetd.conf) or port file (HOME/SERVICE.port).  False for a
# missing or malformed pid file, a process that has ended, and a pid the
# system has since given to another process.
demo_service_running() {
  local pid
  pid=$(cat "$1" 2>/dev/null) || return 1
  demo_service_is "$pid" "$2" "$3"
}

# demo_service_is PID HOME SERVICE: true when process PID is the service's
# inetd, as for demo_service_running.
demo_service_is() {
  local pid=$1 home=$2 service=$3 arg
  local args=()
  [[ $pid =~ ^[1-9][0-9]*$ ]] || return 1
  mapfile -d '' -t args 2>/dev/null < "/proc/$pid/cmdline" || return 1
  [ ${#args[@]} -gt 1 ] || return 1
  case ${args[0]##*/} in
    inetd | zorodbc-inetd) ;;
    *) return 1 ;;
  esac
  for arg in "${args[@]:1}"; do
    if [ "$arg" = "$home/$service-inetd.conf" ] || [ "$arg" = "$home/$service.port" ]; then
      return 0
    fi
  done
  return 1
}

# demo_service_pids HOME SERVICE: the ids of every running inetd of the
# service, found by the configuration or port file it names (so also one
# whose pid file was lost), one a line.
demo_service_pids() {
  local entry pid
  for entry in /proc/[1-9]*; do
    pid=${entry#/proc/}
    [ "$pid" != $$ ] || continue
    demo_service_is "$pid" "$1" "$2" && echo "$pid"
  done
  return 0
}
