#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time each, from
# its seed corpus in fuzz/corpus/<target>/ (the seeds are read, never
# changed; what the run finds goes to a scratch corpus that is thrown away).
#
#   tests/faults/run_fuzzers.sh BUILD_DIR [SECONDS_EACH] [TARGET...]
#
# Short runs, as CI does (20 s each, about 3 minutes in all):
#   cmake --preset fuzz && cmake --build --preset fuzz && tests/faults/run_fuzzers.sh build-fuzz 20
# Long runs, e.g. an hour each, keeping what they find:
#   HOURS_FUZZ_KEEP=/var/tmp/hours-corpus tests/faults/run_fuzzers.sh build-fuzz 3600
#
# A target that breaks an invariant, or that a sanitizer stops, leaves its
# input as crash-*/timeout-* in HOURS_FUZZ_ARTIFACTS (default: the current
# folder), prints it, and makes the script fail. The closing line is
# "N passed, N failed", one for each target, and the executions are counted.
set -u

build=$(cd "${1:?usage: run_fuzzers.sh BUILD_DIR [SECONDS_EACH] [TARGET...]}" && pwd)
seconds=${2:-20}
shift $(($# >= 2 ? 2 : 1))
here=$(cd "$(dirname "$0")" && pwd)
seeds="$here/../../fuzz/corpus"
artifacts=$(mkdir -p "${HOURS_FUZZ_ARTIFACTS:-.}" && cd "${HOURS_FUZZ_ARTIFACTS:-.}" && pwd)

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/fuzz/fuzz_*; do [ -x "$t" ] && targets+=("$(basename "$t")"); done
fi
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz (configure with the fuzz preset)" >&2; exit 1; }

# The corpora and logs of this run (the whole-run targets keep their pair
# in memory).
scratch=$(mktemp -d "${TMPDIR:-/tmp}/hours-fuzz-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# Leaks are not looked for: the programs allocate nothing, and libFuzzer's
# own bookkeeping would only add noise to short runs.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0:allocator_release_to_os_interval_ms=-1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-}:print_stacktrace=1:halt_on_error=1"

passed=0 failed=0 total_runs=0
for t in "${targets[@]}"; do
  bin="$build/fuzz/$t"
  corpus="$scratch/$t"
  mkdir -p "$corpus"
  [ -n "${HOURS_FUZZ_KEEP:-}" ] && corpus="$HOURS_FUZZ_KEEP/$t" && mkdir -p "$corpus"
  log="$scratch/$t.log"
  "$bin" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=512 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$t-" "$corpus" "$seeds/$t" >"$log" 2>&1
  code=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  runs=${runs:-0}
  total_runs=$((total_runs + runs))
  if [ $code -eq 0 ]; then
    passed=$((passed + 1))
    printf '  %-22s %10d executions in %s s, corpus %d inputs\n' "$t" "$runs" "$seconds" "$(ls "$corpus" | wc -l)"
  else
    failed=$((failed + 1))
    echo "FAIL $t (exit $code):"
    grep -a -E 'INVARIANT|ERROR|SUMMARY|runtime error|: .*(got|expected)|Test unit written' "$log" | head -20
    grep -a -A12 'INVARIANT BROKEN' "$log" | head -30
  fi
done
echo "fuzzing: $total_runs executions"
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
