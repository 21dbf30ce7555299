# NEW_DATA: Ctrl-C at the question, in the path entry and in the pause
# after the invalid-path message is Ctrl-Break, as the console layer
# defines it (in wine's console too): "^C", exit code 255, no files, the
# terminal's settings (the console's modes) as they were. And a Ctrl-C at
# the terminal while the keys come from a pipe that never ends.
source "$(dirname "$0")/platform.sh" "$1"

Question="Do you want to create the file ${E2E_DATAPATH}HOURS.DAT ? (Y/N)"
mkdir -p "$E2E_DIR"

e2e_start '2026-01-05 08:00:00' new_data "$E2E_DATAPATH"
e2e_wait_for "$Question"
e2e_keys C-c
e2e_expect_exit 255
e2e_expect_row 2 "$Question ^C"
e2e_expect_row 3 ''
e2e_expect_eq 'cursor after the break' '1 3' "$(e2e_cursor)"
e2e_expect_no_file "$E2E_DIR/HOURS.DAT"
e2e_expect_no_file "$E2E_DIR/HOURS.BAK"
e2e_expect_stty_unchanged

e2e_start '2026-01-05 08:00:00' new_data "$E2E_DATAPATH"
e2e_wait_for "$Question"
e2e_type n
e2e_wait_for 'Please enter a new path'
e2e_type "$E2E_DATAPATH"
e2e_wait_row 5 "$E2E_DATAPATH"
e2e_keys C-c
e2e_expect_exit 255
e2e_expect_row 5 "$E2E_DATAPATH^C"
e2e_expect_no_file "$E2E_DIR/HOURS.DAT"
e2e_expect_no_file "$E2E_DIR/HOURS.BAK"
e2e_expect_stty_unchanged

# Ctrl-C typed in the pause after the invalid-path message: the next output,
# the line end after the pause, finds it and breaks.
e2e_folder missing
rmdir "$E2E_FOLDER_DIR"
e2e_start '2026-01-05 08:00:00' new_data "$E2E_FOLDER"
e2e_wait_for '(Y/N)'
e2e_type y
e2e_wait_for 'Invalid path'
e2e_keys C-c
e2e_expect_exit 255
e2e_expect_row 4 ' Invalid path for HOURS.DAT !!!^C'
e2e_expect_row 5 ''
e2e_expect_stty_unchanged

# Keys from a pipe that never ends, a Ctrl-C at the terminal meanwhile: the
# read that waits for the pipe's next byte is broken off. (The terminal is
# not the program's keyboard here and stays in its normal mode, where it
# echoes the ^C itself as well.)
mkfifo "$E2E_TMP/keys"
exec 7<>"$E2E_TMP/keys"  # a writer that stays
E2E_STDIN="$E2E_TMP/keys" e2e_start '2026-01-05 08:00:00' new_data "$E2E_DATAPATH"
e2e_wait_for "$Question"
sleep 0.5
e2e_keys C-c
e2e_expect_exit 255 3
case "$(e2e_row 2)" in "$Question ^C"*) ;; *) e2e_fail "row 2 is '$(e2e_row 2)'" ;; esac
e2e_expect_no_file "$E2E_DIR/HOURS.DAT"
exec 7>&-
