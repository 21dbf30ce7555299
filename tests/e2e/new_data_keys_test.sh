# Keys typed in a terminal, to the programs (through wine's console and its
# key events for the Windows build): NEW_DATA shows the key it reads behind
# its question and asks again, so every key shows what it read. A key
# without a character reads twice: 0 (shown as a blank) and then its PC
# scan code, shown as the character of that code upper-cased (a control
# character as the PC's glyph, a code above 127 as U+FFFD); Esc alone shows
# the PC's glyph for 27; Enter, 13, only returns to column 1. Ctrl-Space and
# Ctrl-@ (the byte 0) are the key 0 with the scan code 3, shown as the glyph
# of 3 and asked again: a scan code is never Ctrl-Break. Alt-2 has the scan
# code 121, "y", which answers.
# These are the keys proved end to end; under wine the others (Ctrl-Enter,
# Ctrl-Tab, AltGr, Alt and the number pad, Ctrl-Break) no terminal can send,
# and windows_keys_test.cpp proves them from their key events. (Ctrl-Z and
# Ctrl-\ stop or quit wine itself at its terminal, before any console.)
source "$(dirname "$0")/platform.sh" "$1"

Q="Do you want to create the file ${E2E_DATAPATH}HOURS.DAT ? (Y/N)"
mkdir -p "$E2E_DIR"
F=$'\uFFFD'

# One run: pairs of a key as tmux names it (or "hex:" and the bytes an
# xterm sends) and what it shows; each key without a character takes two
# rows, a key with one a row; Alt-2 ends the run.
keys_run() {
  e2e_start '2026-01-05 08:00:00' new_data "$E2E_DATAPATH"
  e2e_wait_row 2 "$Q"
  local row=2 key shown
  while [ $# -gt 0 ]; do
    key=$1 shown=$2
    shift 2
    if [ "${key#hex:}" != "$key" ]; then
      e2e_keys -H ${key#hex:}
    else
      e2e_keys "$key"
    fi
    if [ "${#shown}" = 2 ]; then  # 0, then the scan code's character
      e2e_wait_row $((row + 2)) "$Q"
      e2e_expect_row "$row" "$Q"
      e2e_expect_row $((row + 1)) "$Q ${shown:1}"
      row=$((row + 2))
    else
      e2e_wait_row $((row + 1)) "$Q"
      e2e_expect_row "$row" "$Q${shown:+ $shown}"  # a blank is cut off with the row's end
      row=$((row + 1))
    fi
  done
  e2e_keys M-2
  e2e_expect_exit 0
  e2e_expect_row "$row" "$Q"
  e2e_expect_row $((row + 1)) "$Q Y"
  e2e_expect_row $((row + 2)) ''
  [ -s "$E2E_DIR/HOURS.DAT" ] && [ -s "$E2E_DIR/HOURS.BAK" ] || e2e_fail "the files were not created"
  e2e_expect_stty_unchanged
  rm "$E2E_DIR/HOURS.DAT" "$E2E_DIR/HOURS.BAK"
}

# The cursor block, Ins and Del; Home and End as an xterm sends them.
keys_run x X Up ' H' Down ' P' Left ' K' Right ' M' PPage ' I' NPage ' Q' IC ' R' DC ' S' \
  'hex:1b 5b 48' ' G' 'hex:1b 5b 46' ' O'
# The function keys.
keys_run F1 ' ;' F2 ' <' F3 ' =' F4 ' >' F5 ' ?' F6 ' @' F7 ' A' F8 ' B' F9 ' C' F10 ' D'
keys_run F11 " $F" F12 " $F" S-F1 ' T' C-F1 ' ^' M-F1 ' H' S-F10 ' ]' C-F10 ' G' M-F10 ' Q' S-F12 " $F" \
  C-F12 " $F"
# Shift, Ctrl and Alt with the cursor block; Alt with letters, digits and signs.
keys_run S-Up ' H' C-Up " $F" M-Up " $F" C-Left ' S' C-Right ' T' C-Home ' W' C-End ' U' C-PPage " $F" \
  C-NPage ' V' M-DC " $F"
keys_run M-a ' ▲' M-x ' -' M-1 ' X' M-/ ' 5' M-= " $F" BTab ' ☼' M-BSpace ' ♫' M-Enter ' ∟' M-Tab " $F" \
  C-@ ' ♥'
# Keys with a character: Esc as the PC's glyph, control keys as theirs,
# Backspace, Alt-Space and Enter as nothing to see, letters beyond ASCII as
# they are; then Ctrl-Space.
keys_run Escape '←' C-a '☺' C-b '☻' Tab '○' BSpace '' M-Space '' é 'é' € '€' Enter '' C-Space ' ♥'
