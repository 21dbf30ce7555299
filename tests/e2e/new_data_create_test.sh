# NEW_DATA in a real terminal (wine's console for the Windows build), as a
# new user sets up: y and Y create both files with the fresh record, stamped
# with the moment the program started; a key typed before the start is read
# first; existing files are replaced; a question longer than a row goes on
# in the next one, as on the PC screen; N, then a new folder whose name is
# beyond ASCII, typed (with a Backspace), shown and created under that very
# name.
source "$(dirname "$0")/platform.sh" "$1"

Clock='2027-11-23 17:45:03'
# Status "a", 17:45:03 on 23-11-2027, no hours.
Fresh="01 61 $(e2e_le16 17) $(e2e_le16 45) $(e2e_le16 3) $(e2e_le16 23) $(e2e_le16 11) $(e2e_le16 2027) 00 00 00 00 00 00"
Question="Do you want to create the file ${E2E_DATAPATH}HOURS.DAT ? (Y/N)"
mkdir -p "$E2E_DIR"

e2e_start "$Clock" new_data "$E2E_DATAPATH"
e2e_wait_for "$Question"
e2e_expect_row 1 ''
e2e_expect_row 2 "$Question"
e2e_expect_eq 'cursor behind the question' "$((${#Question} + 2)) 2" "$(e2e_cursor)"
e2e_expect_no_file "$E2E_DIR/HOURS.DAT"  # nothing before the answer
e2e_type y
e2e_expect_exit 0
e2e_expect_row 2 "$Question Y"
e2e_expect_row 3 ''
e2e_expect_file_bytes "$E2E_DIR/HOURS.DAT" "$Fresh"
e2e_expect_file_bytes "$E2E_DIR/HOURS.BAK" "$Fresh"
e2e_expect_stty_unchanged

# Y typed before the program starts; the files of another day are replaced.
printf 'old record, any length' >"$E2E_DIR/HOURS.DAT"
printf 'x' >"$E2E_DIR/HOURS.BAK"
E2E_HOLD=1 e2e_start "$Clock" new_data "$E2E_DATAPATH"
e2e_type Y
e2e_release
e2e_expect_exit 0
e2e_wait_for "$Question Y"
e2e_expect_file_bytes "$E2E_DIR/HOURS.DAT" "$Fresh"
e2e_expect_file_bytes "$E2E_DIR/HOURS.BAK" "$Fresh"
e2e_expect_stty_unchanged

# 31 characters, the folder's, then 18: the question goes on in the next
# row, with no empty row between (the terminal waits to wrap; CR LF lands
# there).
e2e_folder a_folder_name_long_enough_to_wrap_the_row
Whole="Do you want to create the file ${E2E_FOLDER}HOURS.DAT ? (Y/N) "
[ ${#Whole} -gt 81 ] || e2e_fail "the question fits in a row: $Whole"
e2e_start "$Clock" new_data "$E2E_FOLDER"
e2e_wait_for "${Whole:80:8}"
e2e_expect_row 2 "${Whole:0:80}"
e2e_expect_row 3 "${Whole:80:$((${#Whole} - 81))}"
e2e_expect_eq 'cursor behind the wrapped question' "$((${#Whole} - 79)) 3" "$(e2e_cursor)"
e2e_type y
e2e_expect_exit 0
e2e_expect_row 3 "${Whole:80}Y"
e2e_expect_row 4 ''
e2e_expect_file_bytes "$E2E_FOLDER_DIR/HOURS.DAT" "$Fresh"
e2e_expect_stty_unchanged

# N, then another folder, typed with letters beyond ASCII.
e2e_folder 'Größe ÄÖÜ'
e2e_start "$Clock" new_data "$E2E_DATAPATH"
e2e_wait_for "$Question"
e2e_type n
e2e_wait_for 'Please enter a new path ( e.g. C:\START\ ) :'
e2e_type "${E2E_FOLDER%?}X"
e2e_wait_row 5 "${E2E_FOLDER%?}X"
e2e_keys BSpace  # a typing error taken back
e2e_type "${E2E_FOLDER: -1}"
e2e_wait_row 5 "$E2E_FOLDER"
e2e_keys Enter
e2e_wait_for "Do you want to create the file ${E2E_FOLDER}HOURS.DAT ? (Y/N)"
e2e_type y
e2e_expect_exit 0
e2e_expect_row 6 'N'
e2e_expect_row 7 "Do you want to create the file ${E2E_FOLDER}HOURS.DAT ? (Y/N) Y"
e2e_expect_file_bytes "$E2E_FOLDER_DIR/HOURS.DAT" "$Fresh"
e2e_expect_file_bytes "$E2E_FOLDER_DIR/HOURS.BAK" "$Fresh"
e2e_expect_eq 'the files of the new folder' "$(printf '%s\n' HOURS.BAK HOURS.DAT $E2E_BESIDE | sort | xargs)" \
  "$(cd "$E2E_FOLDER_DIR" && echo *)"
e2e_expect_stty_unchanged
