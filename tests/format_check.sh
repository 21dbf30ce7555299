#!/bin/bash
# Every tracked C++ file is as clang-format 14 writes it by .clang-format
# (hand-aligned tables are kept between "// clang-format off" and "on").
# Skipped (77) outside a git checkout or without clang-format 14.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format-14 >/dev/null; then
  echo "SKIP: clang-format-14 is not installed"
  exit 77
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "SKIP: not a git checkout"
  exit 77
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! clang-format-14 --dry-run --Werror "${files[@]}"; then
  echo "format_check: the files above are not as clang-format writes them; clang-format-14 -i FILE writes them so"
  exit 1
fi
