# Bad input in a real terminal (tmux at 80x25, the clock faked, under
# unshare): lines of 127 and 256 characters (a line holds 126), control
# characters at line and key prompts, bytes above 127 (UTF-8 text), a whole
# dialogue pasted at once, keys typed before the program started. Each run
# ends as the dialogue says, writes only what it says, and leaves the
# terminal's settings (stty -g) as they were.
source "$(dirname "$0")/../e2e/lib.sh"
e2e_init "$1"
Access=$E2E_ACCESS
Clock='2026-01-05 08:00:00'
# The fresh record of new_data at the clock: running, 8:00:00 on 1-5-2026, 0 hours.
Fresh='01 61 08 00 00 00 00 00 05 00 01 00 ea 07 00 00 00 00 00 00'
# Running since 10:00 today (two hours after the clock), 10 hours; shut off the evening before.
Ahead='\x01a\x0a\x00\x00\x00\x00\x00\x05\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20'
Before='\x01l\x14\x00\x00\x00\x00\x00\x04\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20'
StoppedAt12='01 6c 0c 00 00 00 00 00 05 00 01 00 ea 07 84 00 00 00 00 40'  # 12:00, 12 hours
cases=0

fresh_pair() {
  rm -rf "$E2E_WORK/d"
  mkdir "$E2E_WORK/d"
  printf "$Ahead" >"$E2E_WORK/d/HOURS.DAT"
  printf "$Before" >"$E2E_WORK/d/HOURS.BAK"
}
repeat() { printf "%${2}s" '' | tr ' ' "$1"; }
done_case() {
  e2e_expect_stty_unchanged
  cases=$((cases + 1))
}

# A path line of 127 and of 256 characters keeps its first 126: the pair is
# created under the name that the 126 characters and HOURS.DAT make.
for length in 127 256; do
  rm -f "$E2E_WORK"/a*HOURS.*
  e2e_start "$Clock" new_data d/
  e2e_wait_for '(Y/N)'
  e2e_type n
  e2e_wait_for 'Please enter a new path'
  e2e_type "$(repeat a "$length")"
  e2e_keys Enter
  e2e_wait_for 'N'
  e2e_type y
  e2e_expect_exit 0
  e2e_expect_file_bytes "$E2E_WORK/$(repeat a 126)HOURS.DAT" "$Fresh"
  e2e_expect_file_bytes "$E2E_WORK/$(repeat a 126)HOURS.BAK" "$Fresh"
  # Beside the pair only its lock file and its heartbeat; no HOURS.NEW.
  [ "$(ls "$E2E_WORK" | grep '^a' | grep -vc 'HOURS.LCK$\|HOURS.RUN$\|HOURS.LOG$')" = 2 ] || e2e_fail "other files: $(ls "$E2E_WORK")"
  [ -f "$E2E_WORK/$(repeat a 126)HOURS.RUN" ] || e2e_fail "no heartbeat beside the pair: $(ls "$E2E_WORK")"
  done_case
done
rm -f "$E2E_WORK"/a*HOURS.*

# A date line of 256 characters is an invalid date; the dialogue goes on.
fresh_pair
e2e_start "$Clock" onoff OFF d/
e2e_wait_for 'Please enter "Y" or "N" :'
e2e_type n
e2e_keys Enter
e2e_wait_for 'New Date (MM-DD-JJ):'
e2e_type "$(repeat 1 256)"
e2e_keys Enter
e2e_wait_for 'Invalid date !'
e2e_type 1-5-2026
e2e_keys Enter
e2e_wait_for 'New time (HH.MM.SS):'
e2e_type 12.00
e2e_keys Enter
e2e_expect_exit 0
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" "$StoppedAt12"
done_case

# fix_data: an hour of 126 characters (+, 124 zeros, 7) is 7; a minute of
# 127 (126 zeros, 5) loses its 5 and is 0; a Status of 300 characters is its first.
fresh_pair
e2e_start "$Clock" fix_data d/
e2e_wait_row 2 ''
e2e_type "$Access"
e2e_wait_for '(a: computer running'
e2e_type "l$(repeat x 299)"
e2e_keys Enter
e2e_wait_for 'hour:'
e2e_type "+$(repeat 0 124)7"
e2e_keys Enter
e2e_wait_for 'min:'
e2e_type "$(repeat 0 126)5"
e2e_keys Enter
e2e_wait_for 'sec:'
for field in month: day: year: 'working hours  :'; do
  e2e_keys Enter
  e2e_wait_for "$field"
done
e2e_keys Enter
e2e_wait_for 'Are the changes okay'
e2e_keys Enter
e2e_expect_exit 0
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" '01 6c 07 00 00 00 00 00 05 00 01 00 ea 07 84 00 00 00 00 20'
done_case

# Control characters in a line are passed over; at a key prompt each is an
# answer that is shown and asked again. None may stop or freeze the output
# (Ctrl-S, Ctrl-Q), suspend (Ctrl-Z) or quit (Ctrl-\) the program.
Controls=(C-a C-b C-d C-e C-f C-g Tab C-k C-l C-n C-o C-p C-q C-r C-s C-t C-u C-v C-w C-x C-y C-z 'C-\' 'C-]' 'C-^' C-_)
mkdir -p "$E2E_WORK/abcd"
e2e_start "$Clock" new_data d/
e2e_wait_for '(Y/N)'
e2e_keys C-s C-z 'C-\' Tab C-a
e2e_type n
e2e_wait_for 'Please enter a new path'
e2e_type ab
e2e_keys "${Controls[@]}"
e2e_type cd/
e2e_keys Enter
e2e_wait_for 'abcd/HOURS.DAT ? (Y/N)'
e2e_type Y
e2e_expect_exit 0
e2e_expect_file_bytes "$E2E_WORK/abcd/HOURS.DAT" "$Fresh"
e2e_expect_file_bytes "$E2E_WORK/abcd/HOURS.BAK" "$Fresh"
done_case

fresh_pair
e2e_start "$Clock" fix_data d/
e2e_wait_row 2 ''
e2e_type "$Access"
e2e_wait_for '(a: computer running'
e2e_keys "${Controls[@]}"
e2e_type a
e2e_keys "${Controls[@]}" Enter
e2e_wait_for 'hour:'
e2e_keys C-s 1 C-q 1 Enter
for field in min: sec: month: day: year: 'working hours  :'; do
  e2e_wait_for "$field"
  e2e_keys Enter
done
e2e_wait_for 'Are the changes okay'
e2e_keys Enter
e2e_expect_exit 0
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" '01 61 0b 00 00 00 00 00 05 00 01 00 ea 07 84 00 00 00 00 20'
done_case

# Bytes above 127: a folder named in UTF-8 is typed, created in and found
# again by onoff (which upper-cases only a to z); at the key prompt a
# character of two bytes is one answer; a Status typed as "é" is refused.
mkdir -p "$E2E_WORK/übung€"
e2e_start "$Clock" new_data d/
e2e_wait_for '(Y/N)'
e2e_type 'é'
e2e_type n
e2e_wait_for 'Please enter a new path'
e2e_type 'übung€/'
e2e_keys Enter
e2e_wait_for 'bung'
e2e_type y
e2e_expect_exit 0
e2e_expect_file_bytes "$E2E_WORK/übung€/HOURS.DAT" "$Fresh"
done_case
e2e_start '2026-01-05 09:30:00' onoff OFF 'übung€/'
e2e_expect_exit 0
e2e_wait_for 'So far I had1.5 hours of work.'
done_case

fresh_pair
e2e_start "$Clock" fix_data d/
e2e_wait_row 2 ''
e2e_type "$Access"
e2e_wait_for '(a: computer running'
e2e_type 'é'
e2e_keys Enter
for field in hour: min: sec: month: day: year: 'working hours  :'; do
  e2e_wait_for "$field"
  e2e_keys Enter
done
e2e_wait_for 'Are the changes okay'
e2e_keys Enter
e2e_expect_exit 0
# A character of two bytes has no room in the one byte of Status, which
# stays as it was: no part of a character is ever stored alone.
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" '01 61 0a 00 00 00 00 00 05 00 01 00 ea 07 84 00 00 00 00 20'
done_case

# A whole dialogue pasted at once, faster than it is read.
fresh_pair
e2e_start "$Clock" fix_data d/
e2e_wait_row 2 ''
e2e_type "$Access"$'\r\r\r\r\r\r\r+1.5\r\r'
e2e_expect_exit 0
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" '01 61 0a 00 00 00 00 00 05 00 01 00 ea 07 84 00 00 00 00 38'
done_case

fresh_pair
e2e_start "$Clock" onoff OFF d/
e2e_wait_for 'The computer has been working since'
e2e_type $'maybe\rn\r1-5-2026\r12.00\r'
e2e_expect_exit 0
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" "$StoppedAt12"
done_case

# Keys typed before the program started are read first, Enter included.
fresh_pair
E2E_HOLD=1 e2e_start "$Clock" fix_data d/
e2e_type "$Access"
e2e_keys Enter Enter Enter Enter Enter Enter Enter
e2e_type +2
e2e_keys Enter Enter
e2e_release
e2e_expect_exit 0
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" '01 61 0a 00 00 00 00 00 05 00 01 00 ea 07 84 00 00 00 00 40'
done_case

echo "bad input in a terminal: $cases passed, 0 failed"
