# Ctrl-C in wine's console is Ctrl-Break, as the console layer defines it:
# at NEW_DATA's question and in its path entry, in the pause after ONOFF's
# message, and at its clock question: "^C", exit code 255, nothing
# written, the console's modes as they were. A failure's message sounds the
# bell.
source "$(dirname "$0")/wine_lib.sh"
wine_e2e_init "$1"

Question='Do you want to create the file C:\TOOLS\START\HOURS.DAT ? (Y/N)'
Dir="$E2E_C/TOOLS/START"
mkdir -p "$Dir"

e2e_start '2026-01-05 08:00:00' new_data 'C:\TOOLS\START\'
e2e_wait_for "$Question"
e2e_keys C-c
e2e_expect_exit 255
e2e_expect_row 2 "$Question ^C"
e2e_expect_row 3 ''
e2e_expect_eq 'cursor after the break' '1 3' "$(e2e_cursor)"
e2e_expect_no_file "$Dir/HOURS.DAT"
e2e_expect_no_file "$Dir/HOURS.BAK"
e2e_expect_stty_unchanged

e2e_start '2026-01-05 08:00:00' new_data 'C:\TOOLS\START\'
e2e_wait_for "$Question"
e2e_type n
e2e_wait_for 'Please enter a new path'
e2e_type 'C:\TOOLS\START\'
e2e_wait_row 5 'C:\TOOLS\START\'
e2e_keys C-c
e2e_expect_exit 255
e2e_expect_row 5 'C:\TOOLS\START\^C'
e2e_expect_no_file "$Dir/HOURS.DAT"
e2e_expect_stty_unchanged

# Ctrl-C typed in the pause after a message: the pause ends at once with
# the break. The message came with the bell. Before the first key read the
# console is as the program found it, and wine's terminal, in its line mode,
# echoes the ^C itself as well.
Message=' Invalid parameters !!!   ( "ON" or "OFF"  &  maybe path to HOURS.DAT )'
e2e_start '2026-01-05 08:00:00' onoff SOMETIMES 'C:\TOOLS\START\'
e2e_wait_for 'Invalid parameters'
e2e_bell_rang || e2e_fail "the message did not sound the bell"
e2e_keys C-c
e2e_expect_exit 255 2
case "$(e2e_row 2)" in "$Message^C"*) ;; *) e2e_fail "row 2 is '$(e2e_row 2)'" ;; esac
e2e_expect_row 3 ''
e2e_expect_stty_unchanged

# ONOFF whose clock is behind the stamp asks whether the clock is right.
printf '\x01a\x12\x00\x00\x00\x00\x00\x05\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20' >"$Dir/HOURS.DAT"
cp "$Dir/HOURS.DAT" "$Dir/HOURS.BAK"
Dat=$(e2e_hex "$Dir/HOURS.DAT")
e2e_start '2026-01-05 08:00:00' onoff OFF 'C:\TOOLS\START\'
e2e_wait_for 'Please enter "Y" or "N" :'
e2e_keys C-c
e2e_expect_exit 255
e2e_wait_for 'Please enter "Y" or "N" : ^C'
e2e_expect_file_bytes "$Dir/HOURS.DAT" "$Dat"
e2e_expect_file_bytes "$Dir/HOURS.BAK" "$Dat"
e2e_expect_stty_unchanged

# Answered Y, the clock is right and the record is wrong: the message, the
# pause, and a Ctrl-C in it.
e2e_start '2026-01-05 08:00:00' onoff OFF 'C:\TOOLS\START\'
e2e_wait_for 'Please enter "Y" or "N" :'
e2e_type y
e2e_keys Enter
e2e_wait_for 'Please use the tool FIX_DATA !'
e2e_keys C-c
e2e_expect_exit 255 2
e2e_wait_for 'There must be an error in the "HOURS.DAT" file. Please use the tool FIX_DATA !^C'
e2e_expect_file_bytes "$Dir/HOURS.DAT" "$Dat"
e2e_expect_stty_unchanged

# Keys from a pipe that never ends, a Ctrl-C at the console meanwhile: the
# read that waits for the pipe's next byte is broken off. (The console is
# not the program's keyboard here and stays in its line mode, where wine's
# terminal echoes the ^C itself as well.)
rm -f "$Dir/HOURS.DAT" "$Dir/HOURS.BAK"
mkfifo "$E2E_TMP/keys"
exec 7<>"$E2E_TMP/keys"  # a writer that stays
E2E_STDIN="$E2E_TMP/keys" e2e_start '2026-01-05 08:00:00' new_data 'C:\TOOLS\START\'
e2e_wait_for "$Question"
sleep 0.5
e2e_keys C-c
e2e_expect_exit 255 3
case "$(e2e_row 2)" in "$Question ^C"*) ;; *) e2e_fail "row 2 is '$(e2e_row 2)'" ;; esac
e2e_expect_no_file "$Dir/HOURS.DAT"
exec 7>&-
