# The terminal's modes when the terminal does not play along (shims of
# tests/shims preloaded, tmux at 80x25, the clock faked, under unshare -r):
#   - a terminal that refuses raw mode is read as a plain stream, where a
#     line feed is Enter: FIX_DATA's whole dialogue still works;
#   - SIGTERM arriving inside the very call that puts the saved settings
#     back: the terminal still ends restored, and the run dies by SIGTERM.
source "$(dirname "$0")/../e2e/lib.sh"
e2e_init "$1"
Clock='2026-01-05 08:00:00'
Access=$E2E_ACCESS
cases=0

mkdir "$E2E_WORK/d"
printf '\x01a\x07\x00\x00\x00\x00\x00\x05\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20' >"$E2E_WORK/d/HOURS.DAT"
cp "$E2E_WORK/d/HOURS.DAT" "$E2E_WORK/d/HOURS.BAK"

# The terminal keeps its line editing: every line reaches the program at
# Enter, which the terminal makes a line feed. The access key's line feed
# is the Enter of the Status line that follows.
E2E_PRELOAD=$(e2e_shim refuse_raw_mode) || exit 1
e2e_start "$Clock" fix_data d/
E2E_PRELOAD=
e2e_wait_row 2 ''
e2e_type "$Access"
e2e_keys Enter
e2e_wait_for 'hour:'
e2e_type 9
e2e_keys Enter
for field in min: sec: month: day: year:; do
  e2e_wait_for "$field"
  e2e_keys Enter
done
e2e_wait_for 'working hours  :'
e2e_type +1
e2e_keys Enter
e2e_wait_for 'Are the changes okay'
e2e_keys Enter
e2e_expect_exit 0
e2e_expect_stty_unchanged
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" '01 61 09 00 00 00 00 00 05 00 01 00 ea 07 84 00 00 00 00 30'
e2e_expect_no_file "$E2E_WORK/d/HOURS.NEW"
cases=$((cases + 1))

# NEW_DATA creates the pair, then at its end the restore meets SIGTERM.
mkdir "$E2E_WORK/n"
E2E_PRELOAD=$(e2e_shim signal_in_restore) || exit 1
e2e_start "$Clock" new_data n/
E2E_PRELOAD=
e2e_wait_for '(Y/N)'
e2e_type y
e2e_expect_exit 143
e2e_expect_stty_unchanged
e2e_expect_file_bytes "$E2E_WORK/n/HOURS.DAT" '01 61 08 00 00 00 00 00 05 00 01 00 ea 07 00 00 00 00 00 00'
e2e_expect_file_bytes "$E2E_WORK/n/HOURS.BAK" '01 61 08 00 00 00 00 00 05 00 01 00 ea 07 00 00 00 00 00 00'
e2e_expect_no_file "$E2E_WORK/n/HOURS.NEW"
cases=$((cases + 1))

echo "terminal modes: $cases passed, 0 failed"
