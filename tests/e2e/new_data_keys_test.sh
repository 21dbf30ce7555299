# NEW_DATA's question with keys other than Y and N: the key is shown
# upper-cased behind the question, which is asked again; a key without a
# character answers twice, 0 (shown as a blank) and then its scan code; Esc
# alone shows the PC's glyph for 27. Ctrl-Space and Ctrl-@ (the byte 0) are
# the key 0 with the scan code 3, shown as the glyph of 3 and asked again:
# a scan code is never Ctrl-Break. Alt-2 has the scan code 121, "y".
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

Q='Do you want to create the file dir/HOURS.DAT ? (Y/N)'
mkdir "$E2E_WORK/dir"

e2e_start '2026-01-05 08:00:00' new_data dir/
e2e_wait_row 2 "$Q"
e2e_type x
e2e_wait_row 3 "$Q"
e2e_keys Up        # 0, then 72: "H"
e2e_wait_row 5 "$Q"
e2e_keys Escape
e2e_wait_row 6 "$Q"
e2e_keys F1        # 0, then 59: ";"
e2e_wait_row 8 "$Q"
e2e_keys Enter     # 13 only returns to column 1
e2e_wait_row 9 "$Q"
e2e_keys C-Space   # 0, then 3
e2e_wait_row 11 "$Q"
e2e_keys C-@
e2e_wait_row 13 "$Q"
e2e_keys M-2
e2e_expect_exit 0
e2e_expect_row 2 "$Q X"
e2e_expect_row 3 "$Q"
e2e_expect_row 4 "$Q H"
e2e_expect_row 5 "$Q ←"
e2e_expect_row 6 "$Q"
e2e_expect_row 7 "$Q ;"
e2e_expect_row 8 "$Q"
e2e_expect_row 9 "$Q"
e2e_expect_row 10 "$Q ♥"
e2e_expect_row 11 "$Q"
e2e_expect_row 12 "$Q ♥"
e2e_expect_row 13 "$Q"
e2e_expect_row 14 "$Q Y"
e2e_expect_row 15 ''
[ -s "$E2E_WORK/dir/HOURS.DAT" ] && [ -s "$E2E_WORK/dir/HOURS.BAK" ] || e2e_fail "the files were not created"
e2e_expect_stty_unchanged
