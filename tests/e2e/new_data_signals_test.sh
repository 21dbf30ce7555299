# NEW_DATA ended by a signal while the question waits: the terminal gets its
# settings back before the end (SIGTERM, SIGHUP, SIGQUIT), and a SIGINT is
# Ctrl-Break ("^C", exit code 255). No files in any case.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

Q='Do you want to create the file dir/HOURS.DAT ? (Y/N)'
mkdir "$E2E_WORK/dir"

for signal in TERM HUP QUIT; do
  e2e_start '2026-01-05 08:00:00' new_data dir/
  e2e_wait_row 2 "$Q"
  kill -s "$signal" "$(e2e_program_pid new_data)"
  code=$(e2e_wait_exit) || exit 1
  # The shell tells a death by a signal as 128 + its number.
  [ "$code" != 0 ] || e2e_fail "SIG$signal: exit code 0"
  e2e_expect_stty_unchanged
  e2e_expect_no_file "$E2E_WORK/dir/HOURS.DAT"
done

e2e_start '2026-01-05 08:00:00' new_data dir/
e2e_wait_row 2 "$Q"
kill -s INT "$(e2e_program_pid new_data)"
e2e_expect_exit 255
e2e_expect_row 2 "$Q ^C"
e2e_expect_stty_unchanged
e2e_expect_no_file "$E2E_WORK/dir/HOURS.DAT"

# Keys from a pipe that stays open: a SIGINT ends the wait for a key at once.
mkfifo "$E2E_TMP/keys"
(exec 3>"$E2E_TMP/keys"; sleep 60) &
Writer=$!
E2E_STDIN="$E2E_TMP/keys" e2e_start '2026-01-05 08:00:00' new_data dir/
e2e_wait_row 2 "$Q"
kill -s INT "$(e2e_program_pid new_data)"
e2e_expect_exit 255 2
e2e_expect_row 2 "$Q ^C"
e2e_expect_stty_unchanged
e2e_expect_no_file "$E2E_WORK/dir/HOURS.DAT"
kill "$Writer"

# SIGINT in the pause after the invalid-path message ends it at once.
e2e_start '2026-01-05 08:00:00' new_data missing/
e2e_wait_for '(Y/N)'
e2e_type y
e2e_wait_for 'Invalid path'
kill -s INT "$(e2e_program_pid new_data)"
e2e_expect_exit 255 1
e2e_expect_row 4 ' Invalid path for HOURS.DAT !!!^C'
e2e_expect_stty_unchanged
