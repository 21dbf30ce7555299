# The programs under an interactive shell's job control. A run in the
# background that asks nothing is never stopped for the terminal: its modes
# are touched only when a key is first needed, and only then does a run
# in the background stop. A run stopped at a prompt
# (SIGTSTP) gives the terminal back in its normal modes, and after `fg` it
# takes single keys again, without Enter and without the terminal's echo.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

Clock='2026-01-05 08:00:00'
Access=$E2E_ACCESS
mkdir "$E2E_WORK/d" "$E2E_WORK/n"
# Running since 7:00 today, 10 hours; the backup shut off the evening before.
printf '\x01a\x07\x00\x00\x00\x00\x00\x05\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20' >"$E2E_WORK/d/HOURS.DAT"
printf '\x01l\x14\x00\x00\x00\x00\x00\x04\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20' >"$E2E_WORK/d/HOURS.BAK"
# Shut off at 8:00 today, 11 hours.
Off='01 6c 08 00 00 00 00 00 05 00 01 00 ea 07 84 00 00 00 00 30'

# A row that is exactly TEXT, anywhere on the screen.
wait_line() {
  local i
  for ((i = 0; i < 250; i++)); do
    e2e_screen | grep -qxF -- "$1" && return 0
    sleep 0.02
  done
  e2e_fail "no row '$1' within 5 s"
}

# After fg: the program puts its modes back at SIGCONT (no line editing);
# a short wait for that, so that the keys typed next meet them.
wait_for_single_keys() {
  local tty i
  tty=$(e2e_tmux display-message -p -t "$E2E_SESSION" '#{pane_tty}')
  for ((i = 0; i < 100; i++)); do
    stty -F "$tty" -a 2>/dev/null | grep -qw -- -icanon && return 0
    sleep 0.02
  done
}

# The end of a job brought back with fg, and its exit code: the rest of the
# command line it stopped in is dropped by the shell, so the code is asked
# for with a command of its own once the program has gone.
expect_job_end() {  # PID CODE
  local i
  for ((i = 0; i < 250; i++)); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.02
  done
  kill -0 "$1" 2>/dev/null && e2e_fail "the program $1 did not end"
  e2e_shell 'echo "[job $?]"'
  e2e_wait_for "[job $2]"
  e2e_shell clear
  e2e_wait_row 1 '$'
}

e2e_shell_start "$Clock"

# In the background: ends by itself, never "Stopped (tty output)".
e2e_shell 'onoff OFF d/ & wait $!; echo "[end $?]"'
e2e_wait_for '[end '
e2e_screen | grep -q Stopped && e2e_fail "the background run was stopped"
e2e_wait_for '[end 0]' 1
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" "$Off"

# NEW_DATA in the background shows its question and is stopped only when
# it needs the key; brought to the foreground it answers a single key.
e2e_shell clear
e2e_shell 'new_data n/ &'
e2e_wait_for 'Do you want to create the file n/HOURS.DAT ? (Y/N)'
pid=$(e2e_program_pid new_data)
for ((i = 0; i < 250; i++)); do
  grep -q '^State:.*stopped' "/proc/$pid/status" && break
  sleep 0.02
done
grep -q '^State:.*stopped' "/proc/$pid/status" || e2e_fail "new_data in the background did not stop for its key"
e2e_shell fg
wait_for_single_keys
e2e_type n
wait_line 'Please enter a new path ( e.g. C:\START\ ) :'
e2e_keys C-c
expect_job_end "$pid" 255

# NEW_DATA stopped at its question and brought back: a single x is
# answered at once (shown upper-cased, once), then y creates the pair.
e2e_shell clear
e2e_shell 'new_data n/'
e2e_wait_for '(Y/N)'
pid=$(e2e_program_pid new_data)
kill -s TSTP "$pid"
e2e_wait_for 'Stopped'
e2e_shell fg
wait_for_single_keys
e2e_type x
wait_line 'X'
wait_line 'Do you want to create the file n/HOURS.DAT ? (Y/N)'
e2e_type y
wait_line 'Do you want to create the file n/HOURS.DAT ? (Y/N) Y'
expect_job_end "$pid" 0
e2e_expect_file_bytes "$E2E_WORK/n/HOURS.DAT" '01 61 08 00 00 00 00 00 05 00 01 00 ea 07 00 00 00 00 00 00'

# FIX_DATA stopped at the Status line and brought back: the a typed is
# echoed once, by the program; the dialogue then ends as usual.
e2e_shell 'fix_data d/'
e2e_wait_row 2 ''
sleep 0.2
e2e_type "$Access"
e2e_wait_for '(a: computer running'
pid=$(e2e_program_pid fix_data)
kill -s TSTP "$pid"
e2e_wait_for 'Stopped'
e2e_shell fg
wait_for_single_keys
e2e_type a
wait_line 'a'
e2e_keys Enter
e2e_wait_for hour:
e2e_expect_eq 'rows that show the a typed' 1 "$(e2e_screen | grep -cx a)"
for field in min: sec: month: day: year: 'working hours  :'; do
  e2e_keys Enter
  e2e_wait_for "$field"
done
e2e_keys Enter
e2e_wait_for 'Are the changes okay'
e2e_keys Enter
expect_job_end "$pid" 0
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" "${Off/01 6c/01 61}"
e2e_shell_expect_stty_unchanged
