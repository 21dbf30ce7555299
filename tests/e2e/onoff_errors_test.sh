# ONOFF's expected failures in a real terminal: the bell-framed message, the
# pause of three seconds, the exit code, and the pair untouched.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

Clock='2026-01-05 08:00:00'
mkdir "$E2E_WORK/dir"
# Shut off since 1-4-2026 18:00:00.
printf '\x01l\x12\x00\x00\x00\x00\x00\x04\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20' >"$E2E_WORK/dir/HOURS.DAT"
cp "$E2E_WORK/dir/HOURS.DAT" "$E2E_WORK/dir/HOURS.BAK"
Dat=$(e2e_hex "$E2E_WORK/dir/HOURS.DAT")
Damaged='Error in the "HOURS.DAT" file. Please use the tool FIX_DATA !'

expect_pair_unchanged() {
  e2e_expect_file_bytes "$E2E_WORK/dir/HOURS.DAT" "$Dat"
  e2e_expect_file_bytes "$E2E_WORK/dir/HOURS.BAK" "$Dat"
}

# A bad parameter: the message, and only after the pause the last line end.
e2e_start "$Clock" onoff ONN dir/
e2e_wait_row 2 ' Invalid parameters !!!   ( "ON" or "OFF"  &  maybe path to HOURS.DAT )'
sleep 1
[ ! -e "$E2E_RUNDIR/code" ] || e2e_fail 'the run ended before its pause'
e2e_expect_exit 2
e2e_expect_eq 'cursor after the pause' '1 3' "$(e2e_cursor)"
expect_pair_unchanged
e2e_expect_stty_unchanged

# OFF while shut off: four line ends, then the message; code 4.
e2e_start "$Clock" onoff off dir/
e2e_expect_exit 4
e2e_expect_row 5 "$Damaged"
expect_pair_unchanged

# A path without HOURS.DAT.
e2e_start "$Clock" onoff ON nowhere/
e2e_expect_exit 2
e2e_expect_row 2 ' Invalid path for HOURS.DAT !!!  ( correct would be e.g. "C:\TOOLS\START\" )'
expect_pair_unchanged
