# FIX_DATA in a real terminal (wine's console for the Windows build), as a
# user mends a damaged record: the access key, a new Status, stamp and date,
# the total raised by +1.5, Enter; the screen row by row, HOURS.DAT byte by
# byte, and onoff working from the mended record afterwards.
source "$(dirname "$0")/platform.sh" "$1"

# The access key the build was configured with.
Access=$E2E_ACCESS
[ ${#Access} = 1 ] || e2e_fail "no access character in $E2E_BUILD/CMakeCache.txt"

write_bytes() {  # FILE "01 61 ..."
  printf "$(printf '%s' "$2" | sed 's/\([0-9a-f][0-9a-f]\) */\\x\1/g')" >"$1"
}

# Status "A" (damaged), 7:30:00 on 4 January 2026, 100 hours.
Loaded="01 41 $(e2e_le16 7) $(e2e_le16 30) $(e2e_le16 0) $(e2e_le16 4) $(e2e_le16 1) $(e2e_le16 2026) 87 00 00 00 00 48"
# Status "l", 8:00:00 on 5 January 2026, 101.5 hours.
Mended="01 6c $(e2e_le16 8) $(e2e_le16 0) $(e2e_le16 0) $(e2e_le16 5) $(e2e_le16 1) $(e2e_le16 2026) 87 00 00 00 00 4b"

StatusPrompt='  Status         :       (a: computer running, l: computer has been shut off.)'
TotalPrompt='  working hours  :              (+ [value], - [value] or enter new value.)'
Question='Are the changes okay ? ( "N" if No, or ENTER if Yes.)'

mkdir -p "$E2E_DIR"
write_bytes "$E2E_DIR/HOURS.DAT" "$Loaded"
write_bytes "$E2E_DIR/HOURS.BAK" "$Loaded"

e2e_start '2026-01-05 08:30:00' fix_data "$E2E_DATAPATH"
e2e_wait_cursor '1 2'  # the line end before the key, and no prompt
e2e_expect_row 2 ''
e2e_type "$Access"
e2e_wait_for '(a: computer running'
e2e_expect_eq 'cursor at the Status answer' '20 11' "$(e2e_cursor)"
# The whole pass typed ahead; the month and the year keep their values.
e2e_type l
e2e_keys Enter
e2e_type 8
e2e_keys Enter
e2e_type 0
e2e_keys Enter Enter Enter
e2e_type 5
e2e_keys Enter Enter
e2e_type +1.5
e2e_keys Enter
e2e_wait_row 20 "$Question"
e2e_expect_eq 'cursor behind the question' '54 20' "$(e2e_cursor)"

Expected=(
  ''
  'Modification of the data file HOURS.DAT.'
  '---------------------------------------'
  '  Status             : A'
  '  time               : 7:30.0'
  '  date               : 1-4-2026'
  '  total working hours: 100.0'
  ''
  'Please enter new values.    (ENTER => no change)'
  ''
  "${StatusPrompt:0:19}l${StatusPrompt:20}"
  '  time:      hour: 8'
  '              min: 0'
  '              sec: 0'
  '  Date:     month: 1'
  '              day: 5'
  '             year: 2026'
  "${TotalPrompt:0:19}101.5${TotalPrompt:24}"
  ''
  "$Question"
  '' '' '' '' ''
)
for row in $(seq 1 25); do e2e_expect_row "$row" "${Expected[row - 1]}"; done
e2e_expect_file_bytes "$E2E_DIR/HOURS.DAT" "$Loaded"  # nothing before Enter

e2e_keys Enter
e2e_expect_exit 0
e2e_expect_eq 'cursor after the save' '1 21' "$(e2e_cursor)"
e2e_expect_row 21 ''
e2e_expect_file_bytes "$E2E_DIR/HOURS.DAT" "$Mended"
e2e_expect_file_bytes "$E2E_DIR/HOURS.BAK" "$Loaded"
e2e_expect_stty_unchanged

# onoff takes the mended record: shut off at 8:00, switched on at 9:00.
e2e_start '2026-01-05 09:00:00' onoff ON "$E2E_DATAPATH"
e2e_expect_exit 0
e2e_wait_for 'So far I had101.5 hours of work.'
e2e_expect_stty_unchanged
