# ONOFF from a start-up or shut-down script, without a keyboard: standard
# input from /dev/null (as wine gives cmd.exe's NUL too), a closed one, or a
# pipe that ends. When the clock check would have to ask, the end of input
# ends the run at once (exit code 255, no "^C": nobody pressed Ctrl-C),
# nothing is written and nothing waits; a run that asks nothing needs no
# keyboard. Outside tmux: the output is the plain text, the same bytes from
# both builds. On Windows the start-up script is a batch file with CR LF
# line ends and Windows' own NUL, and %ERRORLEVEL% is the exit code.
# Every run, on either build, is in a user namespace of its own (unshare -r),
# where no clock can be set: lib.sh's runs each, wine's through run_exe.sh,
# and under wine the whole script too (wine_lib.sh starts it so).
source "$(dirname "$0")/platform.sh" "$1"

Clock='2026-01-05 08:00:00'
mkdir -p "$E2E_DIR"
# Running since 1-5-2026 18:00:00: the clock is behind the stamp.
printf '\x01a\x12\x00\x00\x00\x00\x00\x05\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20' >"$E2E_DIR/HOURS.DAT"
printf '\x01l\x07\x00\x00\x00\x00\x00\x05\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20' >"$E2E_DIR/HOURS.BAK"
Dat=$(e2e_hex "$E2E_DIR/HOURS.DAT")
Bak=$(e2e_hex "$E2E_DIR/HOURS.BAK")
Question='\r\n\aAre you sure that the time is: 8:00:00 am 5.1.2026 ?\r\nPlease enter "Y" or "N" : '

expect_output() {
  e2e_expect_eq "output of the run" "$(printf "$1" | od -An -c)" "$(od -An -c "$E2E_OUT")"
}
expect_pair_unchanged() {
  e2e_expect_file_bytes "$E2E_DIR/HOURS.DAT" "$Dat"
  e2e_expect_file_bytes "$E2E_DIR/HOURS.BAK" "$Bak"
}
# At once: within the second on Linux; under wine, whatever it takes to
# start, well below the 3 s of a pause.
expect_quick() {
  local most=0
  [ "$E2E_PLATFORM" = windows ] && most=2
  [ "$E2E_SECONDS" -le "$most" ] || e2e_fail "the run took $E2E_SECONDS s"
}

e2e_run_plain "$Clock" onoff ON "$E2E_DATAPATH" </dev/null
e2e_expect_eq 'exit code from /dev/null' 255 "$E2E_CODE"
expect_quick
expect_output "\r\n\r\nThis computer has been working since 18:00.00 already.\r\n${Question}\r\n"
expect_pair_unchanged

e2e_run_plain "$Clock" onoff OFF "$E2E_DATAPATH" <&-
e2e_expect_eq 'exit code with a closed stdin' 255 "$E2E_CODE"
expect_quick
expect_output "\r\n\r\nThe computer has been working since 18:00.00.\r\n${Question}\r\n"
expect_pair_unchanged

# A pipe that answers N and keeps the clock: asked again, then the end.
e2e_run_plain "$Clock" onoff OFF "$E2E_DATAPATH" < <(printf 'n\n\n\n')
e2e_expect_eq 'exit code after a pipe ends' 255 "$E2E_CODE"
expect_output "\r\n\r\nThe computer has been working since 18:00.00.\r\n${Question}n\r\n\r\nPlease enter the current date and time.\r\nNew Date (MM-DD-JJ): \r\n\r\nNew time (HH.MM.SS): \r\n${Question}\r\n"
expect_pair_unchanged

Asks="\r\n\r\nThis computer has been working since 18:00.00 already.\r\n${Question}\r\n"
AsksNothing="\r\n\r\nThis computer has been working since 18:00.00 already.\r\n\r\nThat's actually 2 hours !\r\n\r\n\r\nSo far I had12.0 hours of work.\r\n\r\n"
if [ "$E2E_PLATFORM" = windows ]; then
  # The start-up batch file of the Windows README.
  mkdir -p "$E2E_C/ProgramData/hours"
  cp "$(e2e_program onoff)" "$E2E_C/ProgramData/hours/"
  printf '@echo off\r\nC:\\ProgramData\\hours\\onoff.exe ON C:\\TOOLS\\START\\ < NUL\r\necho exit code %%ERRORLEVEL%%\r\n' \
    >"$E2E_C/ProgramData/hours/start.bat"
  wine_cmd "$Clock" 'C:\ProgramData\hours\start.bat'
  expect_output "${Asks}exit code 255\r\n"
  expect_pair_unchanged
  # A clock that is not behind asks nothing: the run needs no keyboard.
  wine_cmd '2026-01-05 20:00:00' 'C:\ProgramData\hours\start.bat'
  expect_output "${AsksNothing}exit code 0\r\n"
else
  # A clock that is not behind asks nothing: the run needs no keyboard.
  e2e_run_plain '2026-01-05 20:00:00' onoff ON "$E2E_DATAPATH" </dev/null
  e2e_expect_eq 'exit code of a run that asks nothing' 0 "$E2E_CODE"
  expect_output "$AsksNothing"
fi
expect_pair_unchanged
