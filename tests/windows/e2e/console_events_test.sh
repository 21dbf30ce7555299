# What a Windows console gives and no terminal can send through wine, from
# console_driver.exe, which starts the program in the same console: key
# events written into the console's input (AltGr, Alt and the number pad, a
# character beyond the 16 bits of UTF-16, Ctrl-C as the key 3 that a console
# in raw mode gives). (The real Ctrl-Break, CTRL_BREAK_EVENT, wine does not
# generate; its handling is that of CTRL_C_EVENT, which wine's console sends
# for a Ctrl-C typed at its terminal, as the Ctrl-C tests show.)
source "$(dirname "$0")/wine_lib.sh"
wine_e2e_init "$1"

e2e_program() {
  case "$1" in
    console_driver) printf '%s\n' "$E2E_BUILD/tests/windows/console_driver.exe" ;;
    *) printf '%s\n' "$E2E_BUILD/$1/$1.exe" ;;
  esac
}
Q='Do you want to create the file C:\TOOLS\START\HOURS.DAT ? (Y/N)'
Dir="$E2E_C/TOOLS/START"
mkdir -p "$Dir"
NewData=$(wine_path "$(e2e_program new_data)")

# Characters from key events: AltGr, Alt and the number pad; then Ctrl-C as
# a key: "^C", exit code 255, nothing written.
e2e_start '2026-01-05 08:00:00' console_driver wait:1500 altgr:@ alt-numpad:é wait:500 ctrl-c -- \
  "$NewData" 'C:\TOOLS\START\'
e2e_expect_exit 255
e2e_expect_row 2 "$Q @"
e2e_expect_row 3 "$Q é"
e2e_expect_row 4 "$Q ^C"
e2e_expect_no_file "$Dir/HOURS.DAT"
e2e_expect_stty_unchanged

# A character beyond 16 bits comes as two key events, a pair of surrogates,
# and is one key: typed into a folder's name, the pair is created there.
# (Wine's console shows each half of such a character as U+FFFD.)
mkdir -p "$E2E_C/TOOLS/😀"
e2e_start '2026-01-05 08:00:00' console_driver wait:1500 text:n $'text:C:\\TOOLS\\😀\\\r' wait:500 text:y -- \
  "$NewData" 'C:\TOOLS\START\'
e2e_expect_exit 0
[ -s "$E2E_C/TOOLS/😀/HOURS.DAT" ] && [ -s "$E2E_C/TOOLS/😀/HOURS.BAK" ] || e2e_fail "no pair in the folder 😀"

# Ctrl-C as a key in the pause after a message (the keyboard in raw mode
# since the question), behind another key: the pause looks at the keys
# waiting, finds it among them and ends at once.
printf '\x01a\x12\x00\x00\x00\x00\x00\x05\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20' >"$Dir/HOURS.DAT"
cp "$Dir/HOURS.DAT" "$Dir/HOURS.BAK"
Dat=$(e2e_hex "$Dir/HOURS.DAT")
e2e_start '2026-01-05 08:00:00' console_driver wait:1500 text:$'y\r' wait:700 text:x ctrl-c -- \
  "$(wine_path "$(e2e_program onoff)")" OFF 'C:\TOOLS\START\'
e2e_expect_exit 255 3
e2e_wait_for 'Please use the tool FIX_DATA !^C'
e2e_expect_file_bytes "$Dir/HOURS.DAT" "$Dat"
e2e_expect_stty_unchanged
rm "$Dir/HOURS.DAT" "$Dir/HOURS.BAK"
