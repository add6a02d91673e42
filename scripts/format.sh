#!/usr/bin/env bash
# Formats the tree's C++ sources with .clang-format, or checks that they are.
#   bash scripts/format.sh          rewrite every tracked source in place
#   bash scripts/format.sh check    list unformatted files and fail if any
# The style is pinned to clang-format 14 (Debian 12's): another major version
# formats a few constructs differently, so the check is skipped with a notice
# rather than failing on a tool difference.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=""
for t in clang-format-14 clang-format; do
  if command -v "$t" >/dev/null 2>&1; then tool=$t; break; fi
done
if [ -z "$tool" ]; then
  echo "format: clang-format not installed; skipped"
  exit 0
fi
major=$("$tool" --version | sed -n 's/.*version \([0-9]*\).*/\1/p')
mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
if [ "${1:-}" = check ]; then
  if [ "$major" != 14 ]; then
    echo "format: $tool is version $major, the style is pinned to 14; check skipped"
    exit 0
  fi
  # Files in batches, side by side: one process per file costs more than
  # the formatting itself.
  rc=0
  out=$(printf '%s\0' "${files[@]}" | xargs -0 -n 40 -P "$(nproc)" "$tool" --dry-run -Werror 2>&1 >/dev/null) || rc=$?
  mapfile -t bad < <(printf '%s\n' "$out" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
  if [ "$rc" -ne 0 ] && [ ${#bad[@]} -eq 0 ]; then
    echo "format: $tool failed:"
    printf '%s\n' "$out" | tail -n 20
    exit 1
  fi
  if [ ${#bad[@]} -gt 0 ]; then
    echo "format: not formatted (run: bash scripts/format.sh):"
    printf '  %s\n' "${bad[@]}"
    exit 1
  fi
  echo "format: ${#files[@]} files formatted"
else
  printf '%s\0' "${files[@]}" | xargs -0 -n 20 -P "$(nproc)" "$tool" -i
fi
