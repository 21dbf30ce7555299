# NEW_DATA: a path under which HOURS.DAT cannot be created gives the short
# invalid-path message between two bells, a pause of three seconds, exit code 2.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

Question='Do you want to create the file missing/HOURS.DAT ? (Y/N)'

e2e_start '2026-01-05 08:00:00' new_data missing/
e2e_wait_for "$Question"
e2e_type y
e2e_wait_for ' Invalid path for HOURS.DAT !!!'
Shown=$(date +%s%N)
e2e_expect_exit 2
Ended=$(date +%s%N)
e2e_expect_row 2 "$Question Y"
e2e_expect_row 3 ''
e2e_expect_row 4 ' Invalid path for HOURS.DAT !!!'
e2e_expect_row 5 ''
e2e_expect_eq 'cursor at the end' '1 5' "$(e2e_cursor)"
Pause=$(((Ended - Shown) / 1000000))
[ "$Pause" -ge 2700 ] && [ "$Pause" -le 6000 ] || e2e_fail "the pause took $Pause ms, not 3000"
e2e_expect_no_file "$E2E_WORK/missing"
e2e_expect_stty_unchanged

# The same without a terminal: the bytes, bells included, and the pause.
e2e_run_plain '2026-01-05 08:00:00' new_data missing/ < <(printf 'y')
e2e_expect_eq 'exit code' 2 "$E2E_CODE"
e2e_expect_eq 'whole seconds taken' 3 "$E2E_SECONDS"
e2e_expect_eq 'output' "$(printf '\r\n%s Y\r\n\r\n\a Invalid path for HOURS.DAT !!!\a\r\n' "$Question" | od -An -c)" \
  "$(od -An -c "$E2E_OUT")"

# A directory where the file should be: the same message.
mkdir -p "$E2E_WORK/dir/HOURS.DAT"
e2e_run_plain '2026-01-05 08:00:00' new_data dir/ < <(printf 'y')
e2e_expect_eq 'exit code for a directory in the way' 2 "$E2E_CODE"
e2e_expect_no_file "$E2E_WORK/dir/HOURS.BAK"
