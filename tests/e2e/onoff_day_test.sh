# ONOFF through a day in a real terminal (wine's console for the Windows
# build): ON after a shut-down the evening before, ON again at noon, then
# OFF; the reports, the totals and the file pair after each run, the
# terminal's settings (the console's modes) as they were, and at the end
# the names the programs gave and the switches logged.
source "$(dirname "$0")/platform.sh" "$1"

mkdir -p "$E2E_DIR"
# Shut off on 1-4-2026 at 18:15:30 with 41.25 hours (Real6 86 00 00 00 00 25).
printf '\x01l\x12\x00\x0f\x00\x1e\x00\x04\x00\x01\x00\xea\x07\x86\x00\x00\x00\x00\x25' >"$E2E_DIR/HOURS.DAT"
cp "$E2E_DIR/HOURS.DAT" "$E2E_DIR/HOURS.BAK"
Evening=$(e2e_hex "$E2E_DIR/HOURS.DAT")
e2e_expect_eq 'the record written' '01 6c 12 00 0f 00 1e 00 04 00 01 00 ea 07 86 00 00 00 00 25' "$Evening"

# The word in lower case at noon; on Windows, where names are found without
# regard to case, the folder's name too (on Linux that would be another
# folder).
Noon=(on "$E2E_DATAPATH")
[ "$E2E_PLATFORM" = windows ] && Noon=(on 'c:\tools\start\')

# The morning: the stamp of another day shows its date; the pair rotates.
e2e_start '2026-01-05 08:15:00' onoff ON "$E2E_DATAPATH"
e2e_expect_exit 0
e2e_expect_row 1 ''
e2e_expect_row 2 ''
e2e_expect_row 3 'The computer has been turned off at 18:15.30 on 1-4-2026.'
e2e_expect_row 4 ''
e2e_expect_row 5 'So far I had41.3 hours of work.'
e2e_expect_row 6 ''
e2e_expect_eq 'cursor after the run' '1 7' "$(e2e_cursor)"
Morning='01 61 08 00 0f 00 00 00 05 00 01 00 ea 07 86 00 00 00 00 25'
e2e_expect_file_bytes "$E2E_DIR/HOURS.DAT" "$Morning"
e2e_expect_file_bytes "$E2E_DIR/HOURS.BAK" "$Evening"
e2e_expect_stty_unchanged

# ON again at noon: the hours so far, nothing written.
e2e_start '2026-01-05 12:00:20' onoff "${Noon[@]}"
e2e_expect_exit 0
e2e_expect_row 3 'This computer has been working since 8:15.00 already.'
e2e_expect_row 5 "That's actually 3 hours and 45 minutes !"
e2e_expect_row 8 'So far I had45.0 hours of work.'
e2e_expect_file_bytes "$E2E_DIR/HOURS.DAT" "$Morning"
e2e_expect_file_bytes "$E2E_DIR/HOURS.BAK" "$Evening"
e2e_expect_stty_unchanged

# The evening: 8.75 hours added, 50 in all (Real6 86 00 00 00 00 48).
e2e_start '2026-01-05 17:00:00' onoff OFF "$E2E_DATAPATH"
e2e_expect_exit 0
e2e_expect_row 3 'The computer has been working since 8:15.00.'
e2e_expect_row 4 ''
e2e_expect_row 5 "That's actually 8 hours and 45 minutes !"
e2e_expect_row 6 ''
e2e_expect_row 7 ''
e2e_expect_row 8 'So far I had50.0 hours of work.'
e2e_expect_file_bytes "$E2E_DIR/HOURS.DAT" '01 6c 11 00 00 00 00 00 05 00 01 00 ea 07 86 00 00 00 00 48'
e2e_expect_file_bytes "$E2E_DIR/HOURS.BAK" "$Morning"
e2e_expect_stty_unchanged
# The names as the programs gave them, and nothing else in the folder; the
# log holds the two switches saved, the ON at noon none.
e2e_expect_eq 'the files of the folder' "$(printf '%s\n' HOURS.BAK HOURS.DAT $E2E_BESIDE | sort | xargs)" \
  "$(cd "$E2E_DIR" && echo *)"
e2e_expect_eq 'the switches logged' 'on off' "$(tail -n +2 "$E2E_DIR/HOURS.LOG" | cut -d, -f3 | xargs)"
