#!/usr/bin/env bash
# Fuzz regression run: every target over its seed corpus, then a fixed
# number of further runs (not a timed search). New inputs go to a temporary
# directory, never into the tree.
#   bash tests/fuzz/regress.sh <build-dir> [runs]
# A longer search of one target (the README's command):
#   bash tests/fuzz/regress.sh <build-dir> search <target> [seconds]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?build dir}"
bin="$build/bin"
work="$(mktemp -d /tmp/zorfuzz-XXXXXX)"
trap 'rm -rf "$work"' EXIT
# Freed memory is not handed back to the system as the run goes: on a busy
# machine that alone can take longer than the time-out of one input.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_release_to_os_interval_ms=-1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

if [ "${2:-}" = search ]; then
  target="${3:?target}"; seconds="${4:-600}"
  # What the search finds is kept (printed at the end); its new inputs are not.
  found="$(mktemp -d /tmp/zorfuzz-found-XXXXXX)"
  mkdir -p "$work/$target"
  "$bin/fuzz_$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$found/" "$work/$target" "$here/corpus/$target"
  status=$?
  echo "fuzz_$target: search ended ($status); findings in $found: $(ls "$found" | wc -l)"
  exit $status
fi

runs="${2:-2000}"
# One target's run; its report goes to $work/<target>.report, and a failure
# leaves $work/<target>.failed.
run_target() {
  local corpus=$1 target n
  target="$(basename "$corpus")"
  mkdir -p "$work/$target"
  # The targets that run statements on a database take tens of inputs a
  # second, not thousands: a tenth of the runs keeps their turn to seconds.
  n=$runs
  case $target in request|adapter) n=$((runs / 10)) ;; esac
  if ! "$bin/fuzz_$target" -runs="$n" -timeout=5 -rss_limit_mb=4096 -seed=1 \
       -artifact_prefix="$work/$target-" "$work/$target" "$corpus" >"$work/$target.log" 2>&1; then
    touch "$work/$target.failed"
    {
      echo "fuzz_$target: FAILED"; tail -n 60 "$work/$target.log"
      for a in "$work/$target"-*; do [ -e "$a" ] && echo "input: $(od -An -c "$a" | head -5)"; done
    } >"$work/$target.report"
  else
    echo "fuzz_$target: ok ($(grep -o 'cov: [0-9]*' "$work/$target.log" | tail -1))" >"$work/$target.report"
  fi
}

# The targets run side by side, as many at a time as there are CPUs; the
# reports come in the targets' order.
cpus=$(nproc)
for corpus in "$here"/corpus/*/; do
  while [ "$(jobs -rp | wc -l)" -ge "$cpus" ]; do wait -n; done
  run_target "$corpus" &
done
wait
status=0
for corpus in "$here"/corpus/*/; do
  target="$(basename "$corpus")"
  cat "$work/$target.report"
  [ -e "$work/$target.failed" ] && status=1
done
exit $status
