# FIX_DATA's other ways out in a real terminal: a wrong first key (typed
# before the start) is refused without a cleared screen or an opened file; a
# missing HOURS.DAT ends below the header with code 2; a cursor key at the
# question starts another pass and leaves nothing in the next answer; Ctrl-C
# at a prompt ends with 255 and the file as it was.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

Access=$E2E_ACCESS
[ ${#Access} = 1 ] || e2e_fail "no access character in $E2E_BUILD/CMakeCache.txt"
Wrong=x
[ "$Access" = x ] && Wrong=y

write_bytes() {  # FILE "01 61 ..."
  printf "$(printf '%s' "$2" | sed 's/\([0-9a-f][0-9a-f]\) */\\x\1/g')" >"$1"
}

# Status "l", 17:45:03 on 23 November 2027, 100 hours.
Loaded="01 6c $(e2e_le16 17) $(e2e_le16 45) $(e2e_le16 3) $(e2e_le16 23) $(e2e_le16 11) $(e2e_le16 2027) 87 00 00 00 00 48"
Question='Are the changes okay ? ( "N" if No, or ENTER if Yes.)'
Clock='2027-11-24 08:00:00'

mkdir "$E2E_WORK/dir"
write_bytes "$E2E_WORK/dir/HOURS.DAT" "$Loaded"
chmod 0444 "$E2E_WORK/dir/HOURS.DAT"  # opening it would fail: refused means not opened

# A wrong key typed ahead is the key of the access check.
E2E_HOLD=1 e2e_start "$Clock" fix_data dir/
e2e_type "$Wrong"
e2e_release
e2e_expect_exit 0
# Row 1 holds only what the terminal itself echoed before the program started.
e2e_expect_row 1 "$Wrong"
e2e_expect_row 2 'You are not allowed to edit the data file !!!'
e2e_expect_row 3 ''
e2e_expect_eq 'cursor after the refusal' '1 3' "$(e2e_cursor)"
e2e_expect_stty_unchanged
chmod 0644 "$E2E_WORK/dir/HOURS.DAT"

# No HOURS.DAT in the folder: the message stands on row 5, under the header.
mkdir "$E2E_WORK/empty"
e2e_start "$Clock" fix_data empty/
e2e_type "$Access"
e2e_wait_row 5 ' Invalid path for HOURS.DAT !!!  ( correct would be e.g. "C:\TOOLS\START\" )'
e2e_expect_row 2 'Modification of the data file HOURS.DAT.'
e2e_expect_row 3 '---------------------------------------'
e2e_expect_row 4 ''
e2e_expect_exit 2 10
e2e_expect_stty_unchanged
e2e_expect_no_file "$E2E_WORK/empty/HOURS.DAT"

# Cursor up at the question: another pass from row 9, and its scan code does
# not become the Status; the total raised in both passes.
e2e_start "$Clock" fix_data dir/
e2e_type "$Access"
e2e_wait_for '(a: computer running'
e2e_keys Enter Enter Enter Enter Enter Enter Enter
e2e_type +5
e2e_keys Enter
e2e_wait_row 20 "$Question"
e2e_keys Up
e2e_wait_row 20 ''
e2e_expect_eq 'cursor at the Status answer again' '20 11' "$(e2e_cursor)"
e2e_expect_row 18 '  working hours  : 105.0        (+ [value], - [value] or enter new value.)'
e2e_keys Enter Enter Enter Enter Enter Enter Enter
e2e_type +5
e2e_keys Enter
e2e_wait_row 20 "$Question"
e2e_expect_row 11 '  Status         : l     (a: computer running, l: computer has been shut off.)'
e2e_expect_row 18 '  working hours  : 110.0        (+ [value], - [value] or enter new value.)'
e2e_expect_row 7 '  total working hours: 100.0'
e2e_keys Enter
e2e_expect_exit 0
# 110 = 87 00 00 00 00 5c
e2e_expect_file_bytes "$E2E_WORK/dir/HOURS.DAT" "${Loaded% 48} 5c"
e2e_expect_stty_unchanged

# Ctrl-C while an hour is being typed: nothing written.
write_bytes "$E2E_WORK/dir/HOURS.DAT" "$Loaded"
e2e_start "$Clock" fix_data dir/
e2e_type "$Access"
e2e_wait_for '(a: computer running'
e2e_type a
e2e_keys Enter
e2e_type 12
e2e_wait_row 12 '  time:      hour: 12'
e2e_keys C-c
e2e_expect_exit 255
e2e_expect_row 12 '  time:      hour: 12^C'
e2e_expect_file_bytes "$E2E_WORK/dir/HOURS.DAT" "$Loaded"
e2e_expect_stty_unchanged
