# Date and time come from one reading of the clock. The clock here (a shim
# in place of faketime) reads 23:59:59.999 the first time and a few
# hundredths past midnight of the next day after that: a stamp must never
# pair the date of one day with the time 0:00:00 of the next.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

E2E_PRELOAD=$(e2e_shim clock_at_midnight) || exit 1
E2E_ENV=(TZ=UTC HOURS_SHIM_MIDNIGHT=1767657600)  # 2026-01-06 00:00:00 UTC
Stamp='17 00 3b 00 3b 00 05 00 01 00 ea 07'        # 23:59:59 on 1-5-2026
mkdir "$E2E_WORK/n" "$E2E_WORK/d"

# NEW_DATA's fresh record.
e2e_run_plain - new_data n/ < <(printf Y)
e2e_expect_eq 'new_data: exit code' 0 "$E2E_CODE"
e2e_expect_file_bytes "$E2E_WORK/n/HOURS.DAT" "01 61 $Stamp 00 00 00 00 00 00"

# ONOFF ON after a shut-off at 20:00 the day before: the switch-on's stamp.
printf '\x01l\x14\x00\x00\x00\x00\x00\x04\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20' >"$E2E_WORK/d/HOURS.DAT"
cp "$E2E_WORK/d/HOURS.DAT" "$E2E_WORK/d/HOURS.BAK"
e2e_run_plain - onoff ON d/ </dev/null
e2e_expect_eq 'onoff ON: exit code' 0 "$E2E_CODE"
e2e_expect_file_bytes "$E2E_WORK/d/HOURS.DAT" "01 61 $Stamp 84 00 00 00 00 20"

# ONOFF OFF, running since 22:59:59 today: an hour, not a clock behind the
# stamp, which from a boot script (no keyboard) would end with 255.
printf '\x01a\x16\x00\x3b\x00\x3b\x00\x05\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20' >"$E2E_WORK/d/HOURS.DAT"
e2e_run_plain - onoff OFF d/ </dev/null
e2e_expect_eq 'onoff OFF: exit code' 0 "$E2E_CODE"
grep -q 'So far I had11.0 hours of work.' "$E2E_OUT" || e2e_fail "onoff OFF: $(cat "$E2E_OUT")"
[ "$(e2e_hex "$E2E_WORK/d/HOURS.DAT" | cut -c1-41)" = "01 6c $Stamp" ] ||
  e2e_fail "onoff OFF: HOURS.DAT $(e2e_hex "$E2E_WORK/d/HOURS.DAT")"
