#!/usr/bin/env bash
# Runs every test: a normal build and a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, each through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
status=0
for variant in normal sanitize; do
  if [ "$variant" = normal ]; then
    dir=build; args=(-DZOR_SANITIZE=OFF)
  else
    dir=build-sanitize; args=(-DZOR_SANITIZE=ON -DZOR_BENCH=OFF)
  fi
  echo "== $variant build ($dir)"
  bash scripts/build.sh "$dir" "${args[@]}"
  echo "== $variant tests"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" -j"$jobs" --timeout 300 --output-on-failure || status=1
done
exit $status
