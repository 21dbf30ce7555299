# NEW_DATA in a real terminal: y and Y create both files with the fresh
# record, stamped with the moment the program started; a key typed before the
# start is read first; existing files are replaced; a long question wraps at
# column 80 as on the PC screen.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

Clock='2027-11-23 17:45:03'
# Status "a", 17:45:03 on 23-11-2027, no hours.
Fresh="01 61 $(e2e_le16 17) $(e2e_le16 45) $(e2e_le16 3) $(e2e_le16 23) $(e2e_le16 11) $(e2e_le16 2027) 00 00 00 00 00 00"
Question='Do you want to create the file dir/HOURS.DAT ? (Y/N)'

mkdir "$E2E_WORK/dir"
e2e_start "$Clock" new_data dir/
e2e_wait_for "$Question"
e2e_expect_row 1 ''
e2e_expect_row 2 "$Question"
e2e_expect_eq 'cursor behind the question' '54 2' "$(e2e_cursor)"
e2e_expect_no_file "$E2E_WORK/dir/HOURS.DAT"  # nothing before the answer
e2e_type y
e2e_expect_exit 0
e2e_expect_row 2 "$Question Y"
e2e_expect_row 3 ''
e2e_expect_file_bytes "$E2E_WORK/dir/HOURS.DAT" "$Fresh"
e2e_expect_file_bytes "$E2E_WORK/dir/HOURS.BAK" "$Fresh"
e2e_expect_stty_unchanged

# Y typed before the program starts; the files of another day are replaced.
printf 'old record, any length' >"$E2E_WORK/dir/HOURS.DAT"
printf 'x' >"$E2E_WORK/dir/HOURS.BAK"
E2E_HOLD=1 e2e_start "$Clock" new_data dir/
e2e_type Y
e2e_release
e2e_expect_exit 0
e2e_wait_for "$Question Y"
e2e_expect_file_bytes "$E2E_WORK/dir/HOURS.DAT" "$Fresh"
e2e_expect_file_bytes "$E2E_WORK/dir/HOURS.BAK" "$Fresh"
e2e_expect_stty_unchanged

# 31 + 40 + 18 characters: the question goes on in the next row, with no
# empty row between (the terminal waits to wrap; CR LF lands there).
Long=a_directory_name_long_enough_to_wrap_it/
mkdir "$E2E_WORK/$Long"
Whole="Do you want to create the file ${Long}HOURS.DAT ? (Y/N) "
e2e_start "$Clock" new_data "$Long"
e2e_wait_for "${Whole:80:8}"
e2e_expect_row 2 "${Whole:0:80}"
e2e_expect_row 3 "${Whole:80:8}"
e2e_expect_eq 'cursor behind the wrapped question' '10 3' "$(e2e_cursor)"
e2e_type y
e2e_expect_exit 0
e2e_expect_row 3 "${Whole:80}Y"
e2e_expect_row 4 ''
e2e_expect_file_bytes "$E2E_WORK/$Long/HOURS.DAT" "$Fresh"
e2e_expect_stty_unchanged
