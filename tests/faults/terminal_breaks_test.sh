# Ctrl-C, SIGTERM and SIGHUP at every prompt of one program and in every
# 3000 ms pause it has, in a real terminal (tmux at 80x25, the clock faked,
# under unshare): the run ends (Ctrl-C as Ctrl-Break: "^C" and exit 255; a
# signal: the run dies of it), the terminal's settings (stty -g) are those
# it had before, and the pair is byte for byte as it was.
#
#   terminal_breaks_test.sh BUILD_DIR new_data|onoff|fix_data
source "$(dirname "$0")/../e2e/lib.sh"
e2e_init "$1"
Program=${2:?the program: new_data, onoff or fix_data}
Access=$E2E_ACCESS
Clock='2026-01-05 08:00:00'

# HOURS.DAT running since 10:00 today, two hours after the clock, so OFF asks
# the clock check; HOURS.BAK shut off the evening before.
Ahead='\x01a\x0a\x00\x00\x00\x00\x00\x05\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20'
Damaged='\x01A\x0a\x00\x00\x00\x00\x00\x05\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20'
Before='\x01l\x14\x00\x00\x00\x00\x00\x04\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20'

fresh_pair() {  # DAT-BYTES
  rm -rf "$E2E_WORK/d"
  mkdir "$E2E_WORK/d"
  printf "$1" >"$E2E_WORK/d/HOURS.DAT"
  printf "$Before" >"$E2E_WORK/d/HOURS.BAK"
  Dat=$(e2e_hex "$E2E_WORK/d/HOURS.DAT")
  Bak=$(e2e_hex "$E2E_WORK/d/HOURS.BAK")
}

enter() {  # TEXT: types it, then Enter
  [ -n "${1:-}" ] && e2e_type "$1"
  e2e_keys Enter
}

# Each prompt: start the run and bring it to the prompt (or into the pause).
case "$Program" in
  new_data)
    Prompts="question path_line pause_invalid_path" ;;
  onoff)
    Prompts="clock_question date_line time_line pause_clock_confirmed pause_damaged pause_bad_word pause_invalid_path" ;;
  fix_data)
    Prompts="access_key status hour minute second month day year total confirmation pause_invalid_path" ;;
  *) e2e_fail "no such program: $Program" ;;
esac

reach() {
  fresh_pair "$Ahead"
  case "$Program:$1" in
    new_data:question) e2e_start "$Clock" new_data d/; e2e_wait_for '(Y/N)' ;;
    new_data:path_line) e2e_start "$Clock" new_data d/; e2e_wait_for '(Y/N)'; e2e_type n
      e2e_wait_for 'Please enter a new path' ;;
    new_data:pause_invalid_path) e2e_start "$Clock" new_data nodir/; e2e_wait_for '(Y/N)'; e2e_type y
      e2e_wait_for 'Invalid path' ;;
    onoff:clock_question) e2e_start "$Clock" onoff OFF d/; e2e_wait_for 'Please enter "Y" or "N" :' ;;
    onoff:date_line) reach clock_question; enter n; e2e_wait_for 'New Date (MM-DD-JJ):' ;;
    onoff:time_line) reach date_line; enter 1-5-2026; e2e_wait_for 'New time (HH.MM.SS):' ;;
    onoff:pause_clock_confirmed) reach clock_question; enter y; e2e_wait_for 'Please use the tool FIX_DATA' ;;
    onoff:pause_damaged) fresh_pair "$Damaged"; e2e_start "$Clock" onoff ON d/
      e2e_wait_for 'Please use the tool FIX_DATA' ;;
    onoff:pause_bad_word) e2e_start "$Clock" onoff OF d/; e2e_wait_for 'Invalid parameters' ;;
    onoff:pause_invalid_path) e2e_start "$Clock" onoff ON nodir/; e2e_wait_for 'Invalid path' ;;
    fix_data:access_key) e2e_start "$Clock" fix_data d/; e2e_wait_row 2 ''; sleep 0.2 ;;
    fix_data:status) reach access_key; e2e_type "$Access"; e2e_wait_for '(a: computer running' ;;
    fix_data:hour) reach status; enter; e2e_wait_for 'hour:' ;;
    fix_data:minute) reach hour; enter; e2e_wait_for 'min:' ;;
    fix_data:second) reach minute; enter 30; e2e_wait_for 'sec:' ;;
    fix_data:month) reach second; enter; e2e_wait_for 'month:' ;;
    fix_data:day) reach month; enter; e2e_wait_for 'day:' ;;
    fix_data:year) reach day; enter; e2e_wait_for 'year:' ;;
    fix_data:total) reach year; enter; e2e_wait_for 'working hours  :' ;;
    fix_data:confirmation) reach total; enter +1; e2e_wait_for 'Are the changes okay' ;;
    fix_data:pause_invalid_path) e2e_start "$Clock" fix_data nodir/; e2e_wait_row 2 ''; sleep 0.2
      e2e_type "$Access"; e2e_wait_for 'Invalid path' ;;
  esac
}

cases=0
for prompt in $Prompts; do
  for ending in C-c TERM HUP; do
    reach "$prompt"
    # The Ctrl-C key is read at the next key read or output: in a pause,
    # that is the line end after it, as on the PC. A signal ends a pause at once.
    case "$prompt" in pause_*) within=8 ;; *) within=5 ;; esac
    if [ "$ending" = C-c ]; then
      e2e_keys C-c
      e2e_expect_exit 255 "$within"
      e2e_wait_for '^C' 1
    else
      kill -s "$ending" "$(e2e_program_pid "$Program")"
      code=$(e2e_wait_exit 5) || exit 1
      [ "$code" != 0 ] || e2e_fail "$prompt, SIG$ending: exit code 0"
    fi
    e2e_expect_stty_unchanged
    e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" "$Dat"
    e2e_expect_file_bytes "$E2E_WORK/d/HOURS.BAK" "$Bak"
    # The pair and, where a run locked it, its lock file.
    [ "$(ls "$E2E_WORK/d" | grep -vxc HOURS.LCK)" = 2 ] || e2e_fail "$prompt, $ending: other files: $(ls "$E2E_WORK/d")"
    [ ! -e "$E2E_WORK/nodir" ] || e2e_fail "$prompt, $ending: a folder was made"
    cases=$((cases + 1))
  done
done
echo "$Program: Ctrl-C, SIGTERM and SIGHUP at every prompt and pause: $cases passed, 0 failed"
