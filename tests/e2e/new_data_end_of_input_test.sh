# NEW_DATA without a keyboard: standard input from /dev/null, a closed one,
# or a pipe that ends. The end of input ends the run at once (exit code 255
# as for Ctrl-Break, but no "^C": nobody pressed it; no files); keys from a
# pipe answer as typed keys, a line feed is Enter.
# Runs outside tmux: the output is the plain text, no screen sequences.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

Clock='2026-01-05 08:00:00'
Question='Do you want to create the file dir/HOURS.DAT ? (Y/N) '
Fresh="01 61 08 00 00 00 00 00 05 00 01 00 ea 07 00 00 00 00 00 00"
mkdir "$E2E_WORK/dir"

expect_output() {
  local actual
  actual=$(od -An -c "$E2E_OUT")
  e2e_expect_eq "output of the run" "$(printf "$1" | od -An -c)" "$actual"
}

e2e_run_plain "$Clock" new_data dir/ </dev/null
e2e_expect_eq 'exit code from /dev/null' 255 "$E2E_CODE"
e2e_expect_eq 'seconds taken' 0 "$E2E_SECONDS"
expect_output "\r\n${Question}\r\n"
e2e_expect_no_file "$E2E_WORK/dir/HOURS.DAT"
e2e_expect_no_file "$E2E_WORK/dir/HOURS.BAK"

# A closed stdin, with the real clock: faketime's library would take the
# free descriptor 0 for its shared memory before the program starts.
# unshare -r all the same, and new_data never sets the clock.
(cd "$E2E_WORK" && unshare -r "$(e2e_program new_data)" dir/ <&- >"$E2E_TMP/closed.out")
e2e_expect_eq 'exit code with a closed stdin' 255 "$?"
E2E_OUT="$E2E_TMP/closed.out"
expect_output "\r\nDo you want to create the file dir/HOURS.DAT ? (Y/N) \r\n"
e2e_expect_no_file "$E2E_WORK/dir/HOURS.DAT"

e2e_run_plain "$Clock" new_data dir/ < <(printf 'x')
e2e_expect_eq 'exit code after one key' 255 "$E2E_CODE"
expect_output "\r\n${Question}X\r\n${Question}\r\n"
e2e_expect_no_file "$E2E_WORK/dir/HOURS.DAT"

# The path line ends at the line feed; CR LF is one Enter.
mkdir "$E2E_WORK/new"
e2e_run_plain "$Clock" new_data dir/ < <(printf 'nnew/\r\ny')
e2e_expect_eq 'exit code of a piped answer' 0 "$E2E_CODE"
expect_output "\r\n${Question}\r\n\r\nPlease enter a new path ( e.g. C:\\\\START\\\\ ) :\r\nnew/\r\nN\r\nDo you want to create the file new/HOURS.DAT ? (Y/N) Y\r\n"
e2e_expect_file_bytes "$E2E_WORK/new/HOURS.DAT" "$Fresh"
e2e_expect_file_bytes "$E2E_WORK/new/HOURS.BAK" "$Fresh"
e2e_expect_no_file "$E2E_WORK/dir/HOURS.DAT"
