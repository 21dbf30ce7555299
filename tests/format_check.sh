#!/bin/bash
# Every C++ line changed since the formatting rules came in (the commit that
# added .clang-format), the uncommitted ones included, is as clang-format
# writes it by .clang-format; the lines before are left as they were written.
# Skipped (77) outside a git checkout or without clang-format 14.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format-14 >/dev/null || ! command -v git-clang-format-14 >/dev/null; then
  echo "SKIP: clang-format-14 is not installed"
  exit 77
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "SKIP: not a git checkout"
  exit 77
fi
base=$(git log --diff-filter=A --format=%H -1 -- .clang-format)
[ -n "$base" ] || base=HEAD  # the rules not committed yet: the uncommitted change alone
changes=$(git clang-format-14 --binary clang-format-14 --diff --extensions cpp,h "$base" -- .)
case "$changes" in
  "" | "no modified files to format" | "clang-format did not modify any files") exit 0 ;;
esac
echo "$changes"
echo "format_check: the lines above, changed since $(git log -1 --format=%h "$base"), are not as clang-format writes them;"
echo "format_check: git clang-format-14 $base writes them so"
exit 1
