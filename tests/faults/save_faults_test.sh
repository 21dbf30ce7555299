# A save that is disturbed half-way, on the built programs (preloaded shims
# from tests/shims, the clock faked, under unshare -r). A save writes its
# record into HOURS.NEW, syncs it, erases HOURS.BAK, links HOURS.DAT to
# HOURS.BAK and renames HOURS.NEW over HOURS.DAT (the shim's steps: write,
# synced, erase, link, rename):
#   - a signal sent by another process at one of those steps: SIGINT does
#     not break a save (the run ends with its own code, no "^C": 255 means
#     nothing was written); SIGTERM, SIGHUP, SIGQUIT, every other signal
#     whose default ends the run (SIGUSR1, SIGUSR2, SIGALRM, SIGPWR, a
#     real-time one) and SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
#     SIGSYS wait until the pair is whole again, then the run dies by them,
#     with the terminal restored: the new pair, no HOURS.NEW, nothing for
#     the next run to mend;
#   - SIGKILL at each step (a power cut there): the pair is left mendable;
#     show_data tells what the next run mends, and the next onoff ON mends
#     it by itself ("Mended: ..."), ends with 0 on the last whole record and
#     leaves no HOURS.NEW;
#   - a file-size limit of 0 (prlimit --fsize=0): the write of HOURS.NEW
#     fails, HOURS.BAK is erased for room and the write fails again: the
#     run-time stop 101, HOURS.DAT as it was, the terminal restored,
#     instead of a silent death;
#   - a file put at HOURS.BAK between the erase and the link: the link does
#     not replace it (run-time stop 005 at 0021), HOURS.DAT stays; the next
#     run completes the save.
source "$(dirname "$0")/../e2e/lib.sh"
e2e_init "$1"
ulimit -c 0  # SIGQUIT, SIGABRT and the like leave no core
Clock='2026-01-05 08:00:00'
Access=$E2E_ACCESS
SignalShim=$(e2e_shim signal_in_save) || exit 1
IntruderShim=$(e2e_shim file_before_backup) || exit 1

Running='01 61 07 00 00 00 00 00 05 00 01 00 ea 07 84 00 00 00 00 20'   # since 7:00, 10 hours
Off='01 6c 14 00 00 00 00 00 04 00 01 00 ea 07 84 00 00 00 00 20'       # since 20:00 yesterday
OffAt8='01 6c 08 00 00 00 00 00 05 00 01 00 ea 07 84 00 00 00 00 30'    # OFF at 8:00: 11 hours
OnAt8='01 61 08 00 00 00 00 00 05 00 01 00 ea 07 84 00 00 00 00 20'     # ON at 8:00
On11='01 61 08 00 00 00 00 00 05 00 01 00 ea 07 84 00 00 00 00 30'      # ON at 8:00 after OffAt8
Plus1='01 61 07 00 00 00 00 00 05 00 01 00 ea 07 84 00 00 00 00 30'     # FIX_DATA: +1
Fresh='01 61 08 00 00 00 00 00 05 00 01 00 ea 07 00 00 00 00 00 00'     # NEW_DATA at 8:00
FixKeys="$Access\n\n\n\n\n\n\n+1\n\n"
Removed='Mended: an unfinished HOURS.NEW was removed.'
Completed='Mended: an interrupted save was completed.'
cases=0

bytes() { printf "$(printf '%s' "$1" | sed 's/\([0-9a-f][0-9a-f]\) */\\x\1/g')"; }
fresh_pair() {  # DAT BAK
  rm -rf "$E2E_WORK/d"
  mkdir "$E2E_WORK/d"
  bytes "$1" >"$E2E_WORK/d/HOURS.DAT"
  bytes "$2" >"$E2E_WORK/d/HOURS.BAK"
}
# The pair beside its lock file and, where a run wrote them, its heartbeat
# and its log; never a HOURS.NEW.
expect_files() {  # WHAT (HOURS.BAK may be gone where a full disk took it for room)
  local files
  files=$(cd "$E2E_WORK/d" && echo *)
  [[ "$files" =~ ^(HOURS.BAK\ )?HOURS.DAT\ HOURS.LCK(\ HOURS.LOG)?(\ HOURS.RUN)?$ ]] ||
    e2e_fail "$1: the files are '$files'"
}
expect_pair() {  # WHAT DAT BAK
  e2e_expect_eq "$1: HOURS.DAT" "$2" "$(e2e_hex "$E2E_WORK/d/HOURS.DAT")"
  e2e_expect_eq "$1: HOURS.BAK" "$3" "$(e2e_hex "$E2E_WORK/d/HOURS.BAK")"
  expect_files "$1"
}
# show_data on the pair left: what it says the next run mends ('-': nothing).
expect_pending() {  # WHAT WORDS
  e2e_run_plain "$Clock" show_data d/ </dev/null
  e2e_expect_eq "$1: show_data's exit code" 0 "$E2E_CODE"
  local pending
  pending=$(sed -n 's/^To be mended:  //p' "$E2E_OUT")
  e2e_expect_eq "$1: what show_data says is to be mended" "${2/#-/}" "$pending"
}

# A signal that a save holds, sent in the save; keys from a pipe:
#   signal at | program and words | keys | pair before | exit code | pair after
rows=(
  "INT link|onoff OFF d/||$Running,$Off|0|$OffAt8,$Running"
  "INT write|onoff OFF d/||$Running,$Off|0|$OffAt8,$Running"
  "TERM link|onoff OFF d/||$Running,$Off|143|$OffAt8,$Running"
  "TERM write|onoff OFF d/||$Running,$Off|143|$OffAt8,$Running"
  "HUP erase|onoff OFF d/||$Running,$Off|129|$OffAt8,$Running"
  "HUP write|onoff OFF d/||$Running,$Off|129|$OffAt8,$Running"
  "QUIT link|onoff OFF d/||$Running,$Off|131|$OffAt8,$Running"
  "QUIT synced|onoff OFF d/||$Running,$Off|131|$OffAt8,$Running"
  "USR1 link|onoff OFF d/||$Running,$Off|138|$OffAt8,$Running"
  "USR2 write|onoff OFF d/||$Running,$Off|140|$OffAt8,$Running"
  "ALRM erase|onoff OFF d/||$Running,$Off|142|$OffAt8,$Running"
  "PWR write|onoff OFF d/||$Running,$Off|158|$OffAt8,$Running"
  "RTMIN+1 link|onoff OFF d/||$Running,$Off|163|$OffAt8,$Running"
  "ABRT write|onoff OFF d/||$Running,$Off|134|$OffAt8,$Running"
  "ABRT link|onoff OFF d/||$Running,$Off|134|$OffAt8,$Running"
  "SEGV synced|onoff OFF d/||$Running,$Off|139|$OffAt8,$Running"
  "SEGV erase|onoff ON d/||$Off,$Off|139|$OnAt8,$Off"
  "BUS link|onoff OFF d/||$Running,$Off|135|$OffAt8,$Running"
  "FPE erase|onoff OFF d/||$Running,$Off|136|$OffAt8,$Running"
  "ILL link|onoff ON d/||$Off,$Off|132|$OnAt8,$Off"
  "TRAP link|onoff OFF d/||$Running,$Off|133|$OffAt8,$Running"
  "SYS erase|onoff OFF d/||$Running,$Off|159|$OffAt8,$Running"
  "ALRM write|fix_data d/|$FixKeys|$Running,$Off|142|$Plus1,$Off"
  "ABRT synced|fix_data d/|$FixKeys|$Running,$Off|134|$Plus1,$Off"
  "INT link|onoff ON d/||$Off,$Off|0|$OnAt8,$Off"
  "TERM write|onoff ON d/||$Off,$Off|143|$OnAt8,$Off"
  "INT write|fix_data d/|$FixKeys|$Running,$Off|0|$Plus1,$Off"
  "HUP synced|fix_data d/|$FixKeys|$Running,$Off|129|$Plus1,$Off"
  "INT write|new_data d/|Y|$Running,$Off|0|$Fresh,$Fresh"
  "QUIT rename|new_data d/|Y|$Running,$Off|131|$Fresh,$Fresh"
  "SEGV write|new_data d/|Y|$Running,$Off|139|$Fresh,$Fresh"
  "BUS rename|new_data d/|Y|$Running,$Off|135|$Fresh,$Fresh"
)
for row in "${rows[@]}"; do
  IFS='|' read -r when words keys before code after <<<"$row"
  read -r signal at <<<"$when"
  what="SIG$signal at the $at, $words"
  fresh_pair "${before%,*}" "${before#*,}"
  E2E_PRELOAD=$SignalShim E2E_ENV=("HOURS_SHIM_SIGNAL=$(kill -l "$signal")" "HOURS_SHIM_AT=$at")
  # shellcheck disable=SC2086
  e2e_run_plain "$Clock" $words < <(printf "$keys")
  E2E_PRELOAD= E2E_ENV=()
  e2e_expect_eq "$what: exit code" "$code" "$E2E_CODE"
  grep -q '\^C' "$E2E_OUT" && e2e_fail "$what: a break was shown: $(cat "$E2E_OUT")"
  expect_pair "$what" "${after%,*}" "${after#*,}"
  expect_pending "$what" -
  cases=$((cases + 1))
done

# SIGKILL at a step of the save, then show_data and the next onoff ON:
#   at | program and words | keys | pair before | what show_data says is to be mended |
#   the first line of the next onoff ON | the pair after it
Removes='an unfinished HOURS.NEW, which the next run removes'
Completes='an interrupted save, which the next run completes'
rows=(
  "write|onoff OFF d/||$Running,$Off|$Removes|$Removed|$Running,$Off"
  "synced|onoff OFF d/||$Running,$Off|$Completes|$Completed|$On11,$OffAt8"
  "erase|onoff OFF d/||$Running,$Off|$Completes|$Completed|$On11,$OffAt8"
  "link|onoff OFF d/||$Running,$Off|$Completes|$Completed|$On11,$OffAt8"
  "rename|onoff OFF d/||$Running,$Off|-|-|$On11,$OffAt8"
  "write|onoff ON d/||$Off,$Off|$Removes|$Removed|$OnAt8,$Off"
  "erase|onoff ON d/||$Off,$Off|$Completes|$Completed|$OnAt8,$Off"
  "write|fix_data d/|$FixKeys|$Running,$Off|$Removes|$Removed|$Running,$Off"
  # A rewrite cut after its sync is completed as a save: HOURS.DAT becomes HOURS.BAK.
  "synced|fix_data d/|$FixKeys|$Running,$Off|$Completes|$Completed|$Plus1,$Running"
  "rename|fix_data d/|$FixKeys|$Running,$Off|-|-|$Plus1,$Off"
  "write|new_data d/|Y|$Running,$Off|$Removes|$Removed|$Running,$Off"
  "synced|new_data d/|Y|$Running,$Off|$Completes|$Completed|$Fresh,$Running"
  "rename|new_data d/|Y|$Running,$Off|-|-|$Fresh,$Off"
)
for row in "${rows[@]}"; do
  IFS='|' read -r at words keys before pending mended after <<<"$row"
  what="SIGKILL at the $at, $words"
  fresh_pair "${before%,*}" "${before#*,}"
  E2E_PRELOAD=$SignalShim E2E_ENV=(HOURS_SHIM_SIGNAL=9 "HOURS_SHIM_AT=$at")
  # shellcheck disable=SC2086
  e2e_run_plain "$Clock" $words < <(printf "$keys")
  E2E_PRELOAD= E2E_ENV=()
  e2e_expect_eq "$what: exit code" 137 "$E2E_CODE"
  expect_pending "$what" "$pending"
  e2e_run_plain "$Clock" onoff ON d/ </dev/null
  e2e_expect_eq "$what, then onoff ON: exit code" 0 "$E2E_CODE"
  first=$(head -n 1 "$E2E_OUT" | tr -d '\r')
  if [ "$mended" = - ]; then
    grep -q 'Mended' "$E2E_OUT" && e2e_fail "$what, then onoff ON: a mend was told: $(cat "$E2E_OUT")"
  else
    e2e_expect_eq "$what, then onoff ON: its first line" "$mended" "$first"
  fi
  expect_pair "$what, then onoff ON" "${after%,*}" "${after#*,}"
  expect_pending "$what, then onoff ON" -
  cases=$((cases + 1))
done

# The end of SIGINT's run is the run's own: the closing line, nothing after.
fresh_pair "$Running" "$Off"
E2E_PRELOAD=$SignalShim E2E_ENV=(HOURS_SHIM_SIGNAL=2 HOURS_SHIM_AT=link)
e2e_run_plain "$Clock" onoff OFF d/ </dev/null
E2E_PRELOAD= E2E_ENV=()
e2e_expect_eq 'the end of the output' "$(printf 'So far I had11.0 hours of work.\r\n\r\n' | od -An -c)" \
  "$(tail -c 35 "$E2E_OUT" | od -An -c)"

# A file at HOURS.BAK just before the link: the save stops, takes its
# HOURS.NEW away again and leaves HOURS.DAT as it was, the file in the way
# as it was. The next OFF saves: the file, the run's user's own, is taken for
# the backup it replaces.
fresh_pair "$Running" "$Off"
E2E_PRELOAD=$IntruderShim
e2e_run_plain "$Clock" onoff OFF d/ </dev/null
E2E_PRELOAD=
e2e_expect_eq 'intruder: exit code' 5 "$E2E_CODE"
grep -qF 'Runtime error 005 at 0000:0021.' "$E2E_OUT" || e2e_fail "intruder: $(cat "$E2E_OUT")"
e2e_expect_eq 'intruder: HOURS.BAK' 'intruder' "$(cat "$E2E_WORK/d/HOURS.BAK")"
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" "$Running"
[ ! -e "$E2E_WORK/d/HOURS.NEW" ] || e2e_fail "intruder: a HOURS.NEW was left"
e2e_run_plain "$Clock" onoff OFF d/ </dev/null
e2e_expect_eq 'intruder, then onoff OFF: exit code' 0 "$E2E_CODE"
expect_pair 'intruder, then onoff OFF' "$OffAt8" "$Running"
cases=$((cases + 1))

# No file may grow: the write of HOURS.NEW fails, before anything of the
# pair changed. The limit would stop the output to a file as well: it goes
# through a pipe.
fresh_pair "$Running" "$Off"
E2E_WRAP=(bash -c 'set -o pipefail; prlimit --fsize=0 -- "$@" | cat' limited)
e2e_run_plain "$Clock" onoff OFF d/ </dev/null
E2E_WRAP=()
e2e_expect_eq 'file-size limit: exit code' 101 "$E2E_CODE"
grep -qF 'Runtime error 101 at 0000:0023.' "$E2E_OUT" || e2e_fail "file-size limit: $(cat "$E2E_OUT")"
expect_pair 'file-size limit' "$Running" ''  # HOURS.BAK went first for room, to no avail
cases=$((cases + 1))

# FIX_DATA in a terminal (in raw mode for its keys): SIGTERM at the write
# and SIGABRT after the rename, sent by another process, and a file-size
# limit of 0. Each ends with the terminal's settings back.
fix_in_terminal() {
  fresh_pair "$Running" "$Off"
  e2e_start "$Clock" fix_data d/
  e2e_wait_row 2 ''
  sleep 0.2
  e2e_type "$Access"
  e2e_wait_for '(a: computer running'
  e2e_type $'\r\r\r\r\r\r\r+1\r'
  e2e_wait_for 'Are the changes okay'
  e2e_keys Enter
}
for row in "TERM write 143" "ABRT rename 134"; do
  read -r signal at code <<<"$row"
  E2E_PRELOAD=$SignalShim E2E_ENV=("HOURS_SHIM_SIGNAL=$(kill -l "$signal")" "HOURS_SHIM_AT=$at")
  fix_in_terminal
  E2E_PRELOAD= E2E_ENV=()
  e2e_expect_exit "$code"
  e2e_expect_stty_unchanged
  expect_pair "SIG$signal at the $at, fix_data in a terminal" "$Plus1" "$Off"
  cases=$((cases + 1))
done

E2E_WRAP=(prlimit --fsize=0 --)
fix_in_terminal
E2E_WRAP=()
e2e_expect_exit 101
# The stop line where the cursor stood, behind the question: past column 80 it goes on.
e2e_expect_row 20 'Are the changes okay ? ( "N" if No, or ENTER if Yes.)Runtime error 101 at 0000:0'
e2e_expect_row 21 '031.'
e2e_expect_stty_unchanged
expect_pair 'file-size limit, fix_data in a terminal' "$Running" "$Off"
cases=$((cases + 1))

echo "a save disturbed half-way: $cases passed, 0 failed"
