# A program reads only the keys it asks for, one byte at a time: what it did
# not ask for is still there for whatever reads the input next. From a pipe
# (a loop that reads its own lines), from a file (the rest goes to cat), and
# at a terminal (keys typed at the shell while onoff runs and while its
# error pause lasts are commands for the shell afterwards). There Ctrl-C is
# a signal, not a key that would have to be read.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

Clock='2026-01-05 08:00:00'
mkdir "$E2E_WORK/d" "$E2E_WORK/n"
# Running since 7:00 today: onoff ON asks nothing and saves nothing.
printf '\x01a\x07\x00\x00\x00\x00\x00\x05\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20' >"$E2E_WORK/d/HOURS.DAT"
cp "$E2E_WORK/d/HOURS.DAT" "$E2E_WORK/d/HOURS.BAK"
Access=$E2E_ACCESS

# A loop that reads its own input runs onoff once for every line.
runs=0
while read -r _; do
  e2e_run_plain "$Clock" onoff ON d/
  e2e_expect_eq "exit code in the loop" 0 "$E2E_CODE"
  runs=$((runs + 1))
done < <(printf 'a\nb\nc\n')
e2e_expect_eq 'runs of the loop over three lines' 3 "$runs"

# { program; cat; } < file: cat gets every byte after the last key used.
#   program and words | the file | exit code | what cat gets
cases=(
  "onoff ON d/|rest of the file\n|0|rest of the file\n"
  "new_data n/|Yrest\n|0|rest\n"
  "fix_data d/|x${Access}rest|0|${Access}rest"
  "new_data n/|xnn/\nY\nrest|0|\nrest"
)
for case in "${cases[@]}"; do
  IFS='|' read -r words input code rest <<<"$case"
  printf "$input" >"$E2E_TMP/input"
  # shellcheck disable=SC2086
  { e2e_run_plain "$Clock" $words; cat >"$E2E_TMP/rest"; } <"$E2E_TMP/input"
  e2e_expect_eq "$words: exit code" "$code" "$E2E_CODE"
  e2e_expect_eq "$words: what was left for cat" "$(printf "$rest" | od -An -c)" "$(od -An -c "$E2E_TMP/rest")"
done

# At the terminal of an interactive shell: a command typed while onoff runs
# (the keys wait in the terminal while the shell sleeps and onoff runs), and
# one typed during the pause of an error, both run by the shell after it.
e2e_shell_start "$Clock"
e2e_shell 'sleep 0.5; onoff ON d/; echo "[end $?]"'
e2e_shell 'echo "left $((6 * 7))"'
e2e_wait_for '[end 0]'
e2e_wait_for 'left 42' 3
e2e_shell 'onoff ON nodir/; echo "[end $?]"'
e2e_wait_for 'Invalid path for HOURS.DAT'
e2e_shell 'echo "left $((7 * 7))"'
e2e_wait_for '[end 2]' 6
e2e_wait_for 'left 49' 3
e2e_shell_expect_stty_unchanged

# Ctrl-C at the terminal is a signal: it breaks the pause at once, where no
# key is read, with "^C" and 255.
e2e_shell 'clear; onoff ON nodir/; echo "[end $?]"'
e2e_wait_for 'Invalid path for HOURS.DAT'
e2e_keys C-c
e2e_wait_for '[end 255]' 1
e2e_wait_for 'C:\TOOLS\START\" )^C'
