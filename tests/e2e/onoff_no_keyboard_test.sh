# ONOFF from a start-up or shut-down script, without a keyboard: when the
# clock check would have to ask, the end of input ends the run at once
# (exit code 255, no "^C": nobody pressed Ctrl-C), nothing is written and
# nothing waits. Outside tmux: the output is the plain text.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

Clock='2026-01-05 08:00:00'
mkdir "$E2E_WORK/dir"
# Running since 1-5-2026 18:00:00: the clock is behind the stamp.
printf '\x01a\x12\x00\x00\x00\x00\x00\x05\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20' >"$E2E_WORK/dir/HOURS.DAT"
printf '\x01l\x07\x00\x00\x00\x00\x00\x05\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20' >"$E2E_WORK/dir/HOURS.BAK"
Dat=$(e2e_hex "$E2E_WORK/dir/HOURS.DAT")
Bak=$(e2e_hex "$E2E_WORK/dir/HOURS.BAK")
Question='\r\n\aAre you sure that the time is: 8:00:00 am 5.1.2026 ?\r\nPlease enter "Y" or "N" : '

expect_output() {
  e2e_expect_eq "output of the run" "$(printf "$1" | od -An -c)" "$(od -An -c "$E2E_OUT")"
}
expect_pair_unchanged() {
  e2e_expect_file_bytes "$E2E_WORK/dir/HOURS.DAT" "$Dat"
  e2e_expect_file_bytes "$E2E_WORK/dir/HOURS.BAK" "$Bak"
}

e2e_run_plain "$Clock" onoff ON dir/ </dev/null
e2e_expect_eq 'exit code from /dev/null' 255 "$E2E_CODE"
e2e_expect_eq 'seconds taken' 0 "$E2E_SECONDS"
expect_output "\r\n\r\nThis computer has been working since 18:00.00 already.\r\n${Question}\r\n"
expect_pair_unchanged

e2e_run_plain "$Clock" onoff OFF dir/ <&-
e2e_expect_eq 'exit code with a closed stdin' 255 "$E2E_CODE"
e2e_expect_eq 'seconds taken' 0 "$E2E_SECONDS"
expect_output "\r\n\r\nThe computer has been working since 18:00.00.\r\n${Question}\r\n"
expect_pair_unchanged

# A pipe that answers N and keeps the clock: asked again, then the end.
e2e_run_plain "$Clock" onoff OFF dir/ < <(printf 'n\n\n\n')
e2e_expect_eq 'exit code after a pipe ends' 255 "$E2E_CODE"
expect_output "\r\n\r\nThe computer has been working since 18:00.00.\r\n${Question}n\r\n\r\nPlease enter the current date and time.\r\nNew Date (MM-DD-JJ): \r\n\r\nNew time (HH.MM.SS): \r\n${Question}\r\n"
expect_pair_unchanged

# A clock that is not behind asks nothing: the run needs no keyboard.
e2e_run_plain '2026-01-05 20:00:00' onoff ON dir/ </dev/null
e2e_expect_eq 'exit code of a run that asks nothing' 0 "$E2E_CODE"
expect_output "\r\n\r\nThis computer has been working since 18:00.00 already.\r\n\r\nThat's actually 2 hours !\r\n\r\n\r\nSo far I had12.0 hours of work.\r\n\r\n"
expect_pair_unchanged
