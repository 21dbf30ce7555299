# A save that is disturbed half-way, on the built programs (preloaded shims
# from tests/shims, the clock faked, under unshare -r):
#   - a signal raised just after HOURS.DAT was renamed to HOURS.BAK, or just
#     before the record is written: SIGINT does not break a save (the run
#     ends with its own code, no "^C": 255 means nothing was written);
#     SIGTERM, SIGHUP, SIGQUIT and every other signal whose default ends
#     the run (SIGUSR1, SIGUSR2, SIGALRM, SIGPWR, a real-time one) wait until
#     the pair is whole again, then the run dies by them, with the terminal
#     restored;
#   - a file-size limit of 0 (prlimit --fsize=0): the write fails with the
#     run-time stop 101, the terminal restored, instead of a silent death;
#   - a file put at HOURS.BAK between the look and the rename: the rename
#     does not replace it (run-time stop 005 at 0021), HOURS.DAT stays.
source "$(dirname "$0")/../e2e/lib.sh"
e2e_init "$1"
ulimit -c 0  # SIGQUIT leaves no core
Clock='2026-01-05 08:00:00'
Access=$E2E_ACCESS
SignalShim=$(e2e_shim signal_in_save) || exit 1
IntruderShim=$(e2e_shim file_before_rename) || exit 1

Running='01 61 07 00 00 00 00 00 05 00 01 00 ea 07 84 00 00 00 00 20'   # since 7:00, 10 hours
Off='01 6c 14 00 00 00 00 00 04 00 01 00 ea 07 84 00 00 00 00 20'       # since 20:00 yesterday
OffAt8='01 6c 08 00 00 00 00 00 05 00 01 00 ea 07 84 00 00 00 00 30'    # OFF at 8:00: 11 hours
OnAt8='01 61 08 00 00 00 00 00 05 00 01 00 ea 07 84 00 00 00 00 20'     # ON at 8:00
Plus1='01 61 07 00 00 00 00 00 05 00 01 00 ea 07 84 00 00 00 00 30'     # FIX_DATA: +1
Fresh='01 61 08 00 00 00 00 00 05 00 01 00 ea 07 00 00 00 00 00 00'     # NEW_DATA at 8:00
FixKeys="$Access\n\n\n\n\n\n\n+1\n\n"
cases=0

bytes() { printf "$(printf '%s' "$1" | sed 's/\([0-9a-f][0-9a-f]\) */\\x\1/g')"; }
fresh_pair() {  # DAT BAK
  rm -rf "$E2E_WORK/d"
  mkdir "$E2E_WORK/d"
  bytes "$1" >"$E2E_WORK/d/HOURS.DAT"
  bytes "$2" >"$E2E_WORK/d/HOURS.BAK"
}
expect_pair() {  # WHAT DAT BAK
  e2e_expect_eq "$1: HOURS.DAT" "$2" "$(e2e_hex "$E2E_WORK/d/HOURS.DAT")"
  e2e_expect_eq "$1: HOURS.BAK" "$3" "$(e2e_hex "$E2E_WORK/d/HOURS.BAK")"
  e2e_expect_eq "$1: the files" 'HOURS.BAK HOURS.DAT HOURS.LCK' "$(cd "$E2E_WORK/d" && echo *)"
}

# A signal in the save, keys from a pipe:
#   signal at | program and words | keys | pair before | exit code | pair after
rows=(
  "INT rename|onoff OFF d/||$Running,$Off|0|$OffAt8,$Running"
  "INT write|onoff OFF d/||$Running,$Off|0|$OffAt8,$Running"
  "TERM rename|onoff OFF d/||$Running,$Off|143|$OffAt8,$Running"
  "TERM write|onoff OFF d/||$Running,$Off|143|$OffAt8,$Running"
  "HUP rename|onoff OFF d/||$Running,$Off|129|$OffAt8,$Running"
  "HUP write|onoff OFF d/||$Running,$Off|129|$OffAt8,$Running"
  "QUIT rename|onoff OFF d/||$Running,$Off|131|$OffAt8,$Running"
  "QUIT write|onoff OFF d/||$Running,$Off|131|$OffAt8,$Running"
  "USR1 rename|onoff OFF d/||$Running,$Off|138|$OffAt8,$Running"
  "USR2 write|onoff OFF d/||$Running,$Off|140|$OffAt8,$Running"
  "ALRM rename|onoff OFF d/||$Running,$Off|142|$OffAt8,$Running"
  "PWR write|onoff OFF d/||$Running,$Off|158|$OffAt8,$Running"
  "RTMIN+1 rename|onoff OFF d/||$Running,$Off|163|$OffAt8,$Running"
  "ALRM write|fix_data d/|$FixKeys|$Running,$Off|142|$Plus1,$Off"
  "INT rename|onoff ON d/||$Off,$Off|0|$OnAt8,$Off"
  "TERM write|onoff ON d/||$Off,$Off|143|$OnAt8,$Off"
  "INT write|fix_data d/|$FixKeys|$Running,$Off|0|$Plus1,$Off"
  "HUP write|fix_data d/|$FixKeys|$Running,$Off|129|$Plus1,$Off"
  "INT write|new_data d/|Y|$Running,$Off|0|$Fresh,$Fresh"
  "QUIT write|new_data d/|Y|$Running,$Off|131|$Fresh,$Fresh"
)
E2E_PRELOAD=$SignalShim
for row in "${rows[@]}"; do
  IFS='|' read -r when words keys before code after <<<"$row"
  read -r signal at <<<"$when"
  fresh_pair "${before%,*}" "${before#*,}"
  E2E_ENV=("HOURS_SHIM_SIGNAL=$(kill -l "$signal")" "HOURS_SHIM_AT=$at")
  # shellcheck disable=SC2086
  e2e_run_plain "$Clock" $words < <(printf "$keys")
  e2e_expect_eq "SIG$signal at the $at, $words: exit code" "$code" "$E2E_CODE"
  grep -q '\^C' "$E2E_OUT" && e2e_fail "SIG$signal at the $at, $words: a break was shown: $(cat "$E2E_OUT")"
  expect_pair "SIG$signal at the $at, $words" "${after%,*}" "${after#*,}"
  cases=$((cases + 1))
done
E2E_ENV=()
E2E_PRELOAD=

# The end of SIGINT's run is the run's own: the closing line, nothing after.
fresh_pair "$Running" "$Off"
E2E_PRELOAD=$SignalShim E2E_ENV=(HOURS_SHIM_SIGNAL=2 HOURS_SHIM_AT=rename)
e2e_run_plain "$Clock" onoff OFF d/ </dev/null
E2E_PRELOAD= E2E_ENV=()
e2e_expect_eq 'the end of the output' "$(printf 'So far I had11.0 hours of work.\r\n\r\n' | od -An -c)" \
  "$(tail -c 35 "$E2E_OUT" | od -An -c)"

# A file at HOURS.BAK just before the rename.
fresh_pair "$Running" "$Off"
E2E_PRELOAD=$IntruderShim
e2e_run_plain "$Clock" onoff OFF d/ </dev/null
E2E_PRELOAD=
e2e_expect_eq 'intruder: exit code' 5 "$E2E_CODE"
grep -qF 'Runtime error 005 at 0000:0021.' "$E2E_OUT" || e2e_fail "intruder: $(cat "$E2E_OUT")"
e2e_expect_eq 'intruder: HOURS.BAK' 'intruder' "$(cat "$E2E_WORK/d/HOURS.BAK")"
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" "$Running"
cases=$((cases + 1))

# No file may grow: the write of HOURS.DAT fails after the rename. The
# limit would stop the output to a file as well: it goes through a pipe.
fresh_pair "$Running" "$Off"
E2E_WRAP=(bash -c 'set -o pipefail; prlimit --fsize=0 -- "$@" | cat' limited)
e2e_run_plain "$Clock" onoff OFF d/ </dev/null
E2E_WRAP=()
e2e_expect_eq 'file-size limit: exit code' 101 "$E2E_CODE"
grep -qF 'Runtime error 101 at 0000:0023.' "$E2E_OUT" || e2e_fail "file-size limit: $(cat "$E2E_OUT")"
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.BAK" "$Running"
cases=$((cases + 1))

# FIX_DATA in a terminal (in raw mode for its keys): SIGTERM at the write,
# and a file-size limit of 0. Both end with the terminal's settings back.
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
E2E_PRELOAD=$SignalShim E2E_ENV=(HOURS_SHIM_SIGNAL=15 HOURS_SHIM_AT=write)
fix_in_terminal
E2E_PRELOAD= E2E_ENV=()
e2e_expect_exit 143
e2e_expect_stty_unchanged
expect_pair 'SIGTERM at the write, fix_data in a terminal' "$Plus1" "$Off"
cases=$((cases + 1))

E2E_WRAP=(prlimit --fsize=0 --)
fix_in_terminal
E2E_WRAP=()
e2e_expect_exit 101
# The stop line where the cursor stood, behind the question: past column 80 it goes on.
e2e_expect_row 20 'Are the changes okay ? ( "N" if No, or ENTER if Yes.)Runtime error 101 at 0000:0'
e2e_expect_row 21 '031.'
e2e_expect_stty_unchanged
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.BAK" "$Off"
cases=$((cases + 1))

echo "a save disturbed half-way: $cases passed, 0 failed"
