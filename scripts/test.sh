#!/usr/bin/env bash
# Runs every test: the formatting check, a normal build and a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, each through CTest; then,
# where clang is installed, the fuzz targets' regression runs over their seed
# corpora.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
status=0
echo "== formatting"
bash scripts/format.sh check || status=1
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
if command -v clang++ >/dev/null 2>&1; then
  echo "== fuzz regression (build-fuzz)"
  if CC=clang CXX=clang++ cmake -S . -B build-fuzz -DZOR_FUZZ=ON -DZOR_SANITIZE=ON -DZOR_BENCH=OFF \
       -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null \
     && cmake --build build-fuzz --target zor_fuzz -j"$jobs"; then
    bash tests/fuzz/regress.sh build-fuzz || status=1
  else
    status=1
  fi
else
  echo "== fuzz regression skipped: clang++ not installed"
fi
exit $status
