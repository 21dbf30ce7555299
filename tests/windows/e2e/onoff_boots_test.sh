# ONOFF across boots of wine, the real onoff.exe: a prefix's wineserver is
# its boot (the kernel's boot time that onoff reads is the server's start,
# and a server started anew is another boot). Within one boot a second ON
# only reports, whatever the clock says meanwhile; the ON of the next boot
# finds the session still running, records its switch-off at the last
# moment the heartbeat saw (onoff --seen), with the hours up to it and not
# the hours without power, then this boot's switch-on.
source "$(dirname "$0")/wine_lib.sh"
wine_e2e_init "$1"

mkdir -p "$E2E_DIR"
boot() {  # WHEN: the prefix's session started anew at WHEN
  FAKETIME="@$1" "$E2E_RUN_EXE" --restart-prefix "$E2E_PREFIX" || e2e_fail "the prefix did not start anew"
}
run() {  # WHEN WORDS...: onoff outside the console, its output without CR
  e2e_run_plain "$@" </dev/null
  tr -d '\r' <"$E2E_OUT" >"$E2E_OUT.text"
}

# Shut off on 1-4-2026 at 18:15:30 with 41.25 hours (Real6 86 00 00 00 00 25).
printf '\x01l\x12\x00\x0f\x00\x1e\x00\x04\x00\x01\x00\xea\x07\x86\x00\x00\x00\x00\x25' >"$E2E_DIR/HOURS.DAT"
cp "$E2E_DIR/HOURS.DAT" "$E2E_DIR/HOURS.BAK"

boot '2026-01-05 08:14:00'
run '2026-01-05 08:15:00' onoff ON "$E2E_DATAPATH"
e2e_expect_eq 'the first boot: exit code' 0 "$E2E_CODE"
grep -qx 'The computer has been turned off at 18:15.30 on 1-4-2026.' "$E2E_OUT.text" ||
  e2e_fail "the first boot: $(cat "$E2E_OUT.text")"
Morning='01 61 08 00 0f 00 00 00 05 00 01 00 ea 07 86 00 00 00 00 25'
e2e_expect_file_bytes "$E2E_DIR/HOURS.DAT" "$Morning"

# Seen working at 9:00; at 9:30 a second ON of this boot only reports.
run '2026-01-05 09:00:00' onoff --seen "$E2E_DATAPATH"
e2e_expect_eq 'the heartbeat: exit code' 0 "$E2E_CODE"
run '2026-01-05 09:30:00' onoff ON "$E2E_DATAPATH"
e2e_expect_eq 'a second ON of the boot: exit code' 0 "$E2E_CODE"
grep -qx 'This computer has been working since 8:15.00 already.' "$E2E_OUT.text" ||
  e2e_fail "a second ON of the boot: $(cat "$E2E_OUT.text")"
e2e_expect_file_bytes "$E2E_DIR/HOURS.DAT" "$Morning"

# The power went after 9:00; the next boot at 12:00. Counted: 8:15 to 9:00,
# 42 hours in all (Real6 86 00 00 00 00 28); the three hours off are not.
boot '2026-01-05 12:00:00'
run '2026-01-05 12:00:30' onoff ON "$E2E_DATAPATH"
e2e_expect_eq 'the boot after the cut: exit code' 0 "$E2E_CODE"
grep -qx 'The switch-off was not recorded; last seen working at 9:00.00 on 1-5-2026.' "$E2E_OUT.text" ||
  e2e_fail "the boot after the cut: $(cat "$E2E_OUT.text")"
grep -qx 'So far I had42.0 hours of work.' "$E2E_OUT.text" || e2e_fail "the boot after the cut: $(cat "$E2E_OUT.text")"
e2e_expect_file_bytes "$E2E_DIR/HOURS.BAK" '01 6c 09 00 00 00 00 00 05 00 01 00 ea 07 86 00 00 00 00 28'
e2e_expect_file_bytes "$E2E_DIR/HOURS.DAT" '01 61 0c 00 00 00 1e 00 05 00 01 00 ea 07 86 00 00 00 00 28'
e2e_expect_eq 'the switches logged' 'on missed-off on' "$(tail -n +2 "$E2E_DIR/HOURS.LOG" | cut -d, -f3 | xargs)"
