#!/usr/bin/env bash
# Runs every test, in stages, and ends with the wall and CPU time of each:
#   format          the formatting check
#   normal build    build/: the system compiler, the code optimised as
#                   delivered, without debug information or asserts
#   normal tests    every test
#   sanitize build  build-sanitize/: clang with AddressSanitizer and
#                   UndefinedBehaviorSanitizer, the code's asserts compiled
#                   in (see CMakeLists.txt), the fuzz targets with it
#   sanitize tests  every test not labelled "slow" (see tests/CMakeLists.txt)
#   fuzz            each fuzz target over its seed corpus, then a fixed
#                   number of further runs (tests/fuzz/regress.sh)
# Both builds compile the tests' own code without optimisation; the code
# under test is optimised.  Compiles go through ccache; its cache
# (~/.cache/ccache unless CCACHE_DIR says otherwise) serves the next run,
# from any clone.  Where the run may make one (as root), the tests have a
# /tmp of their own in memory.
set -euo pipefail
cd "$(dirname "$0")/.."

# The time of a stage: wall clock, and the CPU time (user + system) of the
# processes it ran, from this shell's count of its finished children.
hz=$(getconf CLK_TCK)
now_us() {
  local t=${EPOCHREALTIME/[.,]/}
  echo $((10#$t))
}
cpu_ticks() {
  local line f
  read -r line </proc/$$/stat
  read -r -a f <<<"${line##*) }"
  echo $((f[13] + f[14]))
}
seconds() { # seconds <count> <per second>
  printf '%d.%d' $(($1 / $2)) $(($1 * 10 / $2 % 10))
}
started=$(now_us)
report=()
status=0

bash scripts/setup.sh
jobs=$(nproc)
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# A compile the cache misses runs once: ccache takes the headers it read
# from the compiler's own dependency list (-MD) instead of running the
# preprocessor first, which cost a gtest-heavy source nearly half again its
# compile.  Hits, across the two builds and across clones, are as before.
export CCACHE_DEPEND=${CCACHE_DEPEND:-1}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# stage <name> <command...>: runs the command as a stage; fails if it does.
stage() {
  local name=$1 rc=0 t0 c0 wall cpu
  shift
  echo "== $name"
  t0=$(now_us)
  c0=$(cpu_ticks)
  "$@" || rc=$?
  wall=$(($(now_us) - t0))
  cpu=$(($(cpu_ticks) - c0))
  report+=("$(printf '%-16s %9s %9s  %s' "$name" "$(seconds $wall 1000000)" "$(seconds $cpu "$hz")" \
    "$([ $rc -eq 0 ] && echo ok || echo FAILED)")")
  [ $rc -eq 0 ] || status=1
  return $rc
}

# in_memory_tmp <command...>: runs the command with /tmp on a file system in
# memory of its own (a private mount namespace), where this user may make
# one; else as it is.  The tests' databases sync to disk on every commit,
# and their leftovers go with the file system.
in_memory_tmp() {
  if [ "$(id -u)" -eq 0 ] && unshare -m --propagation private true 2>/dev/null; then
    unshare -m --propagation private bash -c '
      set -e
      cd "$1" # the tree stays reachable from here, even under /tmp
      mount -t tmpfs -o mode=1777 zortests /tmp
      case $1 in /tmp/*) mkdir -p "$1" && mount --no-canonicalize --bind . "$1" && cd "$1" ;; esac
      shift
      exec "$@"' in_memory_tmp "$PWD" "$@"
  else
    "$@"
  fi
}

# Both builds use one compiler (clang where it is installed: the fuzz
# targets need it) and give the tests' own sources the same options, so the
# sanitizer build takes those objects from the compiler cache; what differs
# (optimisation, line tables, the sanitizers) goes to the code under test
# alone (ZOR_CODE_OPTIONS).
if command -v clang++ >/dev/null 2>&1; then
  cc=clang cxx=clang++ sanitize_debug=-gline-tables-only fuzz=ON
else
  cc=cc cxx=c++ sanitize_debug=-g1 fuzz=OFF
fi
# build_with <dir> <cmake args...>: a build directory made with another
# compiler is made again.
build_with() {
  local dir=$1
  shift
  if [ -f "$dir/CMakeCache.txt" ] &&
    ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=.*/$cxx\$" "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
  CC=$cc CXX=$cxx bash scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG -DCMAKE_C_FLAGS_RELEASE=-DNDEBUG \
    -DZOR_TEST_CODE_OPTIONS=-O0 "$@"
}
normal_build() {
  build_with build -DZOR_SANITIZE=OFF -DZOR_FUZZ=OFF -DZOR_BENCH=ON -DZOR_CODE_OPTIONS=-O2
}
sanitize_build() {
  build_with build-sanitize -DZOR_SANITIZE=ON -DZOR_FUZZ=$fuzz -DZOR_BENCH=OFF \
    "-DZOR_CODE_OPTIONS=-O1;$sanitize_debug"
}

stage format bash scripts/format.sh check || true
if stage "normal build" normal_build; then
  # Two more at a time than there are CPUs: the slow tests mostly wait.
  stage "normal tests" in_memory_tmp ctest --test-dir build -j$((jobs + 2)) --timeout 300 \
    --output-on-failure || true
fi
if stage "sanitize build" sanitize_build; then
  stage "sanitize tests" in_memory_tmp ctest --test-dir build-sanitize -j"$jobs" --timeout 300 \
    --output-on-failure -LE '^slow$' || true
  if [ $fuzz = ON ]; then
    stage fuzz in_memory_tmp bash tests/fuzz/regress.sh build-sanitize || true
  else
    echo "== fuzz skipped: clang++ not installed"
  fi
fi

echo "== stage times in seconds (CPU: user + system of the stage's processes; $jobs CPUs)"
printf '%-16s %9s %9s\n' stage wall CPU
printf '%s\n' "${report[@]}"
printf '%-16s %9s %9s\n' "whole run" "$(seconds $(($(now_us) - started)) 1000000)" \
  "$(seconds "$(cpu_ticks)" "$hz")"
exit $status
