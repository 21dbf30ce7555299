# Periods across a change of the clocks (TZ=Europe/Berlin): the stamp is
# local time, and the period is corrected by the difference of local time's
# offset from UTC at the stamp and now. A stamp in the hour that autumn
# repeats counts with the offset before the change (summer time). In a zone
# without changes (UTC, Asia/Tokyo) the record comes out bit for bit as
# without any correction. The moment is given to faketime in seconds since
# 1970 (FAKETIME_FMT=%s), so that it is unambiguous; keys from /dev/null,
# as at a boot: a question would end the run with 255.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
[ -f /usr/share/zoneinfo/Europe/Berlin ] && [ -f /usr/share/zoneinfo/Asia/Tokyo ] ||
  e2e_fail "the time-zone rules are missing (apt-get install tzdata)"

mkdir "$E2E_WORK/d"
Ten='84 00 00 00 00 20'  # 10 hours
record() {  # STATUS HOUR MINUTE SECOND DAY MONTH YEAR: the hex of a record of 10 hours
  printf '01 %02x %s %s %s %s %s %s %s' "'$1" "$(e2e_le16 "$2")" "$(e2e_le16 "$3")" "$(e2e_le16 "$4")" \
    "$(e2e_le16 "$5")" "$(e2e_le16 "$6")" "$(e2e_le16 "$7")" "$Ten"
}
put() {  # HEX FILE
  printf "$(printf '%s' "$1" | sed 's/\([0-9a-f][0-9a-f]\) */\\x\1/g')" >"$2"
}
run_at() {  # ZONE EPOCH WORD: onoff WORD d/ at that moment in that zone
  E2E_ENV=("TZ=$1" FAKETIME_FMT=%s)
  e2e_run_plain "$2" onoff "$3" d/ </dev/null
  E2E_ENV=()
}

#   zone | stamp (running): hour min sec day month year | OFF at (seconds, local time) | sentence | total | HOURS.DAT after
cases=(
  "Europe/Berlin|1 30 0 25 10 2026|1792895400 3:30 CET|That's actually 3 hours !|13.0|$(record l 3 30 0 25 10 2026 | sed 's/20$/50/')"
  "Europe/Berlin|1 30 0 29 3 2026|1774747800 3:30 CEST|That is only 1 hour !|11.0|$(record l 3 30 0 29 3 2026 | sed 's/20$/30/')"
  "Europe/Berlin|2 30 0 25 10 2026|1792895400 3:30 CET|That's actually 2 hours !|12.0|$(record l 3 30 0 25 10 2026 | sed 's/20$/40/')"
  "UTC|1 30 0 25 10 2026|1792899000 3:30|That's actually 2 hours !|12.0|$(record l 3 30 0 25 10 2026 | sed 's/20$/40/')"
  "Asia/Tokyo|1 30 0 25 10 2026|1792866600 3:30|That's actually 2 hours !|12.0|$(record l 3 30 0 25 10 2026 | sed 's/20$/40/')"
  "Asia/Tokyo|7 58 12 5 1 2026|1767602740 17:45:40|That's actually 9 hours and 47 minutes !|19.8|01 6c 11 00 2d 00 28 00 05 00 01 00 ea 07 85 ee 0f 32 54 1e"
)
for case in "${cases[@]}"; do
  IFS='|' read -r zone stamp moment sentence total after <<<"$case"
  # shellcheck disable=SC2086
  put "$(record a $stamp)" "$E2E_WORK/d/HOURS.DAT"
  put "$(record l 20 0 0 4 1 2026)" "$E2E_WORK/d/HOURS.BAK"
  run_at "$zone" "${moment%% *}" OFF
  what="$zone, running since $stamp, OFF at $moment"
  e2e_expect_eq "$what: exit code" 0 "$E2E_CODE"
  grep -qF -- "$sentence" "$E2E_OUT" || e2e_fail "$what: no '$sentence' in: $(cat "$E2E_OUT")"
  grep -qF -- "So far I had$total hours of work." "$E2E_OUT" || e2e_fail "$what: not $total hours: $(cat "$E2E_OUT")"
  e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" "$after"
done

# Inside the repeated hour: ON at 2:50 summer time (0:50 UTC), OFF at 2:10
# winter time (1:10 UTC), twenty minutes later but forty minutes earlier
# by the local clock. No clock question.
put "$(record l 20 0 0 24 10 2026)" "$E2E_WORK/d/HOURS.DAT"
put "$(record l 20 0 0 24 10 2026)" "$E2E_WORK/d/HOURS.BAK"
run_at Europe/Berlin 1792889400 ON
e2e_expect_eq 'ON at 2:50 CEST: exit code' 0 "$E2E_CODE"
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" "$(record a 2 50 0 25 10 2026)"
run_at Europe/Berlin 1792890600 OFF
e2e_expect_eq 'OFF at 2:10 CET: exit code' 0 "$E2E_CODE"
grep -qF 'That is only 20 minutes !' "$E2E_OUT" || e2e_fail "OFF at 2:10 CET: $(cat "$E2E_OUT")"
grep -qF 'So far I had10.3 hours of work.' "$E2E_OUT" || e2e_fail "OFF at 2:10 CET: $(cat "$E2E_OUT")"
