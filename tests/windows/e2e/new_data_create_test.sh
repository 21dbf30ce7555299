# NEW_DATA in wine's console, as a new user sets up: the pair created in
# C:\TOOLS\START\, stamped with the moment the program started; a key typed
# before the start is read first; a question longer than a row goes on in
# the next one; N, then a new folder whose name is beyond ASCII, typed (with
# a Backspace), shown and created under that very name.
source "$(dirname "$0")/wine_lib.sh"
wine_e2e_init "$1"

Clock='2027-11-23 17:45:03'
# Status "a", 17:45:03 on 23-11-2027, no hours.
Fresh="01 61 $(e2e_le16 17) $(e2e_le16 45) $(e2e_le16 3) $(e2e_le16 23) $(e2e_le16 11) $(e2e_le16 2027) 00 00 00 00 00 00"
Question='Do you want to create the file C:\TOOLS\START\HOURS.DAT ? (Y/N)'
Dir="$E2E_C/TOOLS/START"
mkdir -p "$Dir"

e2e_start "$Clock" new_data 'C:\TOOLS\START\'
e2e_wait_for "$Question"
e2e_expect_row 1 ''
e2e_expect_row 2 "$Question"
e2e_expect_eq 'cursor behind the question' "$((${#Question} + 2)) 2" "$(e2e_cursor)"
e2e_expect_no_file "$Dir/HOURS.DAT"
e2e_type y
e2e_expect_exit 0
e2e_expect_row 2 "$Question Y"
e2e_expect_row 3 ''
e2e_expect_file_bytes "$Dir/HOURS.DAT" "$Fresh"
e2e_expect_file_bytes "$Dir/HOURS.BAK" "$Fresh"
e2e_expect_stty_unchanged

# Y typed before the program starts; the files of another day are replaced.
printf 'old record, any length' >"$Dir/HOURS.DAT"
printf 'x' >"$Dir/HOURS.BAK"
E2E_HOLD=1 e2e_start "$Clock" new_data 'C:\TOOLS\START\'
e2e_type Y
e2e_release
e2e_expect_exit 0
e2e_wait_for "$Question Y"
e2e_expect_file_bytes "$Dir/HOURS.DAT" "$Fresh"
e2e_expect_file_bytes "$Dir/HOURS.BAK" "$Fresh"
e2e_expect_stty_unchanged

# 31 + 51 + 18 characters: the question goes on in the next row, with no
# empty row between.
Long='C:\TOOLS\a_folder_name_long_enough_to_wrap_the_row\'
mkdir -p "$E2E_C/TOOLS/a_folder_name_long_enough_to_wrap_the_row"
Whole="Do you want to create the file ${Long}HOURS.DAT ? (Y/N) "
e2e_start "$Clock" new_data "$Long"
e2e_wait_for "${Whole:80:8}"
e2e_expect_row 2 "${Whole:0:80}"
e2e_expect_row 3 "${Whole:80:$((${#Whole} - 81))}"
e2e_expect_eq 'cursor behind the wrapped question' "$((${#Whole} - 79)) 3" "$(e2e_cursor)"
e2e_type y
e2e_expect_exit 0
e2e_expect_row 3 "${Whole:80}Y"
e2e_expect_row 4 ''
e2e_expect_file_bytes "$E2E_C/TOOLS/a_folder_name_long_enough_to_wrap_the_row/HOURS.DAT" "$Fresh"

# N, then another folder, typed with letters beyond ASCII.
mkdir -p "$E2E_C/TOOLS/Größe ÄÖÜ"
e2e_start "$Clock" new_data 'C:\TOOLS\START\'
e2e_wait_for "$Question"
e2e_type n
e2e_wait_for 'Please enter a new path ( e.g. C:\START\ ) :'
e2e_type 'C:\TOOLS\Größe ÄÖÜX'
e2e_wait_row 5 'C:\TOOLS\Größe ÄÖÜX'
e2e_keys BSpace  # a typing error taken back
e2e_type '\'
e2e_wait_row 5 'C:\TOOLS\Größe ÄÖÜ\'
e2e_keys Enter
e2e_wait_for 'Do you want to create the file C:\TOOLS\Größe ÄÖÜ\HOURS.DAT ? (Y/N)'
e2e_type y
e2e_expect_exit 0
e2e_expect_row 6 'N'
e2e_expect_row 7 'Do you want to create the file C:\TOOLS\Größe ÄÖÜ\HOURS.DAT ? (Y/N) Y'
e2e_expect_file_bytes "$E2E_C/TOOLS/Größe ÄÖÜ/HOURS.DAT" "$Fresh"
e2e_expect_file_bytes "$E2E_C/TOOLS/Größe ÄÖÜ/HOURS.BAK" "$Fresh"
e2e_expect_eq 'the files of the new folder' 'HOURS.BAK HOURS.DAT HOURS.LOG HOURS.RUN' "$(cd "$E2E_C/TOOLS/Größe ÄÖÜ" && echo *)"
e2e_expect_stty_unchanged
