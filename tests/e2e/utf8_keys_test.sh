# A UTF-8 character typed is one key: Backspace takes all of it back, a
# single-key question takes it as one answer, and no part of it lands
# anywhere alone. On the screen a wide character takes two columns, so a
# line of them wraps at column 80 as the 80-column model says.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

Clock='2026-01-05 08:00:00'
Access=$E2E_ACCESS
Fresh='01 61 08 00 00 00 00 00 05 00 01 00 ea 07 00 00 00 00 00 00'
Running='\x01a\x07\x00\x00\x00\x00\x00\x05\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20'
repeat() { local i; for ((i = 0; i < $2; i++)); do printf '%s' "$1"; done; }
mkdir "$E2E_WORK/d"
printf "$Running" >"$E2E_WORK/d/HOURS.DAT"
printf "$Running" >"$E2E_WORK/d/HOURS.BAK"
Dat=$(e2e_hex "$E2E_WORK/d/HOURS.DAT")

# NEW_DATA's path: ü, Backspace, Enter is the empty path, the current folder.
e2e_start "$Clock" new_data d/
e2e_wait_for '(Y/N)'
e2e_type n
e2e_wait_for 'Please enter a new path'
e2e_type 'ü'
e2e_wait_row 5 'ü'
e2e_keys BSpace
e2e_wait_row 5 ''
e2e_keys Enter
e2e_wait_row 7 'Do you want to create the file HOURS.DAT ? (Y/N)'
e2e_type y
e2e_expect_exit 0
e2e_expect_file_bytes "$E2E_WORK/HOURS.DAT" "$Fresh"
e2e_expect_file_bytes "$E2E_WORK/HOURS.BAK" "$Fresh"
# The pair, its lock file and its heartbeat; no HOURS.NEW left behind.
e2e_expect_eq 'the files of the folder' 'HOURS.BAK HOURS.DAT HOURS.LCK HOURS.LOG HOURS.RUN d' "$(cd "$E2E_WORK" && echo *)"
rm "$E2E_WORK/HOURS.DAT" "$E2E_WORK/HOURS.BAK" "$E2E_WORK/HOURS.RUN" "$E2E_WORK/HOURS.LOG"

# FIX_DATA's access key: ü is one key, refused; nothing of it is left in
# the terminal for the shell, which reads the next line typed.
E2E_THEN_READ=1 e2e_start "$Clock" fix_data d/
e2e_wait_row 2 ''
sleep 0.2
e2e_type 'ü'
e2e_wait_for 'You are not allowed to edit the data file !!!'
for ((i = 0; i < 250; i++)); do [ -e "$E2E_RUNDIR/stty.after" ] && break; sleep 0.02; done
e2e_type 'rest'
e2e_keys Enter
e2e_expect_exit 0
e2e_expect_eq 'what the shell read after the run' 'rest' "$(e2e_left_over)"
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" "$Dat"

# FIX_DATA's confirmation: ü is one key that is not Enter, so another pass
# begins, and its Status line starts empty: Enter keeps every field.
e2e_start "$Clock" fix_data d/
e2e_wait_row 2 ''
sleep 0.2
e2e_type "$Access"
for pass in 1 2; do
  e2e_wait_for '(a: computer running'
  for field in hour: min: sec: month: day: year: 'working hours  :' 'Are the changes okay'; do
    e2e_keys Enter
    e2e_wait_for "$field"
  done
  if [ "$pass" = 1 ]; then
    e2e_type 'ü'
    e2e_wait_row 20 ''
  fi
done
e2e_keys Enter
e2e_expect_exit 0
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" "$Dat"

# A path line of "a" and 40 characters of two columns: 39 fill row 5 to
# column 79, the 40th does not fit into column 80 and goes on in row 6. In
# the question the 24 that follow "...file a" end exactly in column 80.
e2e_start "$Clock" new_data d/
e2e_wait_for '(Y/N)'
e2e_type n
e2e_wait_for 'Please enter a new path'
e2e_type "a$(repeat 中 40)"
e2e_wait_row 6 '中'
e2e_expect_row 5 "a$(repeat 中 39)"
e2e_expect_eq 'cursor after the line' '3 6' "$(e2e_cursor)"
e2e_keys Enter
e2e_wait_for '(Y/N)'
e2e_expect_row 8 "Do you want to create the file a$(repeat 中 24)"
e2e_expect_row 9 "$(repeat 中 16)HOURS.DAT ? (Y/N)"
e2e_keys C-c
e2e_expect_exit 255
e2e_expect_stty_unchanged

# A line holds at most 255 bytes: of 90 characters of three bytes (and one
# column) 85 are kept, the others are ignored as they come.
e2e_start "$Clock" new_data d/
e2e_wait_for '(Y/N)'
e2e_type n
e2e_wait_for 'Please enter a new path'
e2e_type "$(repeat € 90)"
e2e_wait_row 6 "$(repeat € 5)"
sleep 0.2
e2e_expect_row 5 "$(repeat € 80)"
e2e_expect_row 6 "$(repeat € 5)"
e2e_keys Enter
e2e_wait_for '(Y/N)'
e2e_expect_row 8 "Do you want to create the file $(repeat € 49)"
e2e_expect_row 9 "$(repeat € 36)HOURS.DAT ? (Y/N)"
e2e_keys C-c
e2e_expect_exit 255
