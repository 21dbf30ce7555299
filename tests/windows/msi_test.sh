# The MSI of the Windows build (cpack makes it beside the zip), under wine's
# msiexec as an administrator's deployment tool runs it, silent (/qn):
#   - an install on a machine without a pair: the programs in
#     C:\Program Files\hours\, the pair created as new_data answering Y
#     creates it, the service hours-onoff set up as "hours_service install"
#     sets it up, started, its switch-on recorded;
#   - /x: the switch-off recorded, the service, its event source and the
#     programs gone, the pair kept;
#   - a lower version installed into a data folder with a blank (DATADIR),
#     over a pair that is there already, which is never replaced, then the
#     upgrade to this version, which names no folder: the older one's stop
#     records the switch-off and this one's start the switch-on, in the same
#     folder;
#   - a first ON that fails (a damaged pair): the install completes, the
#     service stops, the event log says what to do; then an uninstall while
#     the service's start is held in onoff's error pause, which waits for it
#     and completes.
# After each step the pair holds the bytes that the same programs run by
# hand at the same moment leave in a folder of their own, and the service's
# events are the texts and types expected.
#
# Argument: the Windows build folder.
source "$(dirname "$0")/e2e/service_lib.sh"
service_init "$1"
command -v wixl >/dev/null || { echo "SKIP: no wixl to make the MSI" >&2; exit 77; }

Version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$E2E_BUILD/CMakeCache.txt")
(cd "$E2E_TMP" && cpack -G ZIP --config "$E2E_BUILD/CPackConfig.cmake" -B "$E2E_TMP/pkg") >"$E2E_TMP/cpack.log" 2>&1 ||
  { cat "$E2E_TMP/cpack.log" >&2; e2e_fail "cpack -G ZIP"; }
Msi="$E2E_TMP/pkg/hours-$Version-x64.msi"
[ -f "$Msi" ] || e2e_fail "no hours-$Version-x64.msi beside the zip: $(ls "$E2E_TMP/pkg")"
cp "$Msi" "$E2E_C/hours.msi"
# The same programs as a lower version, for the upgrade.
make_msi() {  # VERSION MSI
  cmake -DHOURS_ZIP="$E2E_TMP/pkg/hours-$Version-win64.zip" -DHOURS_VERSION="$1" -DHOURS_MSI="$2" \
    -DHOURS_CUSTOM_ACTIONS="$E2E_BUILD/hours_service/hours_msi.dll" \
    -P "$(dirname "$0")/../../packaging/windows/msi.cmake" >"$E2E_TMP/msi.log" 2>&1 ||
    { cat "$E2E_TMP/msi.log" >&2; e2e_fail "the MSI of $1"; }
}
make_msi 0.9.0 "$E2E_C/hours-old.msi"

Programs="$E2E_C/Program Files/hours"
Dir="$E2E_C/ProgramData/hours"
Key='HKLM\System\CurrentControlSet\Services\hours-onoff'
Source='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\hours-onoff'
Shipped='LICENSE.txt README.txt fix_data.exe hours_service.exe new_data.exe onoff.exe show_data.exe'

# The same programs by hand, on a mirror of the pair.
mkdir -p "$E2E_C/tools" "$E2E_C/mirror"
for program in onoff new_data; do
  cp "$E2E_BUILD/$program/$program.exe" "$E2E_C/tools/" || e2e_fail "$program.exe is not built"
done
by_hand() {  # WORD | new_data
  if [ "$1" = new_data ]; then
    printf 'y' >"$E2E_TMP/yes"
    WIN_INPUT="$E2E_TMP/yes" win 'C:\tools\new_data.exe' 'C:\mirror\'
    [ "$E2E_CODE" = 0 ] || e2e_fail "new_data by hand: $(cat "$E2E_OUT")"
  else
    win 'C:\tools\onoff.exe' "$1" 'C:\mirror\'
  fi
}
expect_as_by_hand() {  # FOLDER
  e2e_expect_file_bytes "$1/HOURS.DAT" "$(e2e_hex "$E2E_C/mirror/HOURS.DAT")"
  e2e_expect_file_bytes "$1/HOURS.BAK" "$(e2e_hex "$E2E_C/mirror/HOURS.BAK")"
}
msiexec() {  # WHAT ARGS...: 0 expected; the installation's log in $MsiLog
  local what=$1
  shift
  rm -f "$E2E_C/msi.log"
  win msiexec "$@" /qn /l*v 'C:\msi.log'
  MsiLog="$E2E_TMP/msi.log"
  # Windows writes the log in UTF-16 where the command line asks for it,
  # wine in the code page.
  if tr -d '\000' <"$E2E_C/msi.log" | cmp -s - "$E2E_C/msi.log"; then
    tr -d '\r' <"$E2E_C/msi.log" >"$MsiLog"
  else
    iconv -f UTF-16LE -t UTF-8 "$E2E_C/msi.log" | tr -d '\r' >"$MsiLog"
  fi
  e2e_expect_eq "exit code of msiexec $what" 0 "$E2E_CODE"
}
# Each text is in the installation's log, in a line of hours_service's.
expect_logged() {
  local text
  for text in "$@"; do
    grep -qF "hours_service: $text" "$MsiLog" || e2e_fail "the installation's log lacks: $text
$(grep -iE 'hours_service|StopHoursService|RunLogged|custom' "$MsiLog" | head -40)"
  done
}
expect_removed() {
  e2e_expect_eq 'the service after /x' '' "$(service_field STATE)"
  e2e_expect_eq 'the event source after /x' '' "$(registry_value "$Source" EventMessageFile)"
  [ ! -e "$Programs/onoff.exe" ] && [ ! -e "$Programs/hours_service.exe" ] || e2e_fail "programs left: $(ls "$Programs")"
}
started_on() {  # FOLDER HOURS: the event of a start whose ON found the pair running
  printf 'At the start of the service, onoff ON %s ended with exit code 0.\r\nThis computer has been working since %s already.\r\nSo far I had%s hours of work.' "$@"
}

# --- An install on a machine without a pair, and its removal.
at '2026-01-05 08:00:00'
msiexec /i /i 'C:\hours.msi'
e2e_expect_eq 'the programs' "$Shipped" "$(ls "$Programs" | tr '\n' ' ' | sed 's/ $//')"
await_state RUNNING
by_hand new_data
by_hand ON
expect_as_by_hand "$Dir"
e2e_expect_file_bytes "$Dir/HOURS.DAT" '01 61 08 00 00 00 00 00 05 00 01 00 ea 07 00 00 00 00 00 00'
expect_events Information 100 "$(started_on 'C:\ProgramData\hours\' 8:00.00 0.0)"
# As "hours_service install" sets it up (service_test.sh), but for the
# program's path, which wine's Windows Installer writes without quotes.
e2e_expect_eq 'the command line' 'C:\Program Files\hours\hours_service.exe run "C:\ProgramData\hours\\"' \
  "$(registry_value "$Key" ImagePath)"
e2e_expect_eq 'the start' '0x2' "$(registry_value "$Key" Start)"
e2e_expect_eq 'the account' 'LocalSystem' "$(registry_value "$Key" ObjectName)"
e2e_expect_eq 'the preshutdown time-out (ms)' '0x88b8' "$(registry_value "$Key" PreshutdownTimeout)"
e2e_expect_eq 'the display name' 'Hours: record the switch-on and switch-off of this computer' \
  "$(registry_value "$Key" DisplayName)"
e2e_expect_eq 'the description' 'Runs onoff ON at every start and wake-up of this computer and onoff OFF at every sleep and shut-down, so that the hours it is switched on are counted. Each run is in the Application event log, source hours-onoff.' \
  "$(registry_value "$Key" Description)"
e2e_expect_eq 'the message file' 'C:\Program Files\hours\hours_service.exe' "$(registry_value "$Source" EventMessageFile)"
e2e_expect_eq 'the event types' '0x7' "$(registry_value "$Source" TypesSupported)"

at '2026-01-05 17:00:00'
msiexec /x /x 'C:\hours.msi'
by_hand OFF
expect_as_by_hand "$Dir"
expect_events Information 101 'At the stop of the service, onoff OFF C:\ProgramData\hours\ ended with exit code 0.
The computer has been working since 8:00.00.
That'"'"'s actually 9 hours !
So far I had9.0 hours of work.'
expect_removed

# --- A lower version into a folder with a blank, over a pair that is there
# (this morning's, shut off with 9 hours), then the upgrade.
mkdir -p "$E2E_C/Hours data"
cp "$Dir/HOURS.DAT" "$Dir/HOURS.BAK" "$E2E_C/Hours data/"
Evening=$(e2e_hex "$Dir/HOURS.DAT")
at '2026-01-06 08:00:00'
msiexec '/i 0.9.0, DATADIR with a blank' /i 'C:\hours-old.msi' 'DATADIR=C:\Hours data'
await_state RUNNING
e2e_expect_eq 'the command line' 'C:\Program Files\hours\hours_service.exe run "C:\Hours data\\"' \
  "$(registry_value "$Key" ImagePath)"
by_hand ON
expect_as_by_hand "$E2E_C/Hours data"
expect_events Information 100 'At the start of the service, onoff ON "C:\Hours data\\" ended with exit code 0.
The computer has been turned off at 17:00.00 on 1-5-2026.
So far I had9.0 hours of work.'
e2e_expect_file_bytes "$Dir/HOURS.DAT" "$Evening"  # the default folder untouched

at '2026-01-06 12:30:00'
msiexec 'upgrade' /i 'C:\hours.msi'
await_state RUNNING
e2e_expect_eq 'the command line after the upgrade' 'C:\Program Files\hours\hours_service.exe run "C:\Hours data\\"' \
  "$(registry_value "$Key" ImagePath)"
by_hand OFF
by_hand ON
expect_as_by_hand "$E2E_C/Hours data"
expect_events Information 101 'At the stop of the service, onoff OFF "C:\Hours data\\" ended with exit code 0.
The computer has been working since 8:00.00.
That'"'"'s actually 4 hours and 30 minutes !
So far I had13.5 hours of work.' \
  Information 100 'At the start of the service, onoff ON "C:\Hours data\\" ended with exit code 0.
The computer has been turned off at 12:30.00.
So far I had13.5 hours of work.'
# One product, of this version: the older one is gone.
win reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s
e2e_expect_eq 'the products named hours' 1 "$(grep -c 'DisplayName  *REG_SZ  *hours.$' "$E2E_OUT")"
e2e_expect_eq 'the version installed' "$Version" "$(sed -n 's/^ *DisplayVersion  *REG_SZ  *//p' "$E2E_OUT" | tr -d '\r')"

at '2026-01-06 18:00:00'
msiexec '/x after the upgrade' /x 'C:\hours.msi'
by_hand OFF
expect_as_by_hand "$E2E_C/Hours data"
expect_events Information 101 'At the stop of the service, onoff OFF "C:\Hours data\\" ended with exit code 0...'
expect_removed

# --- A first ON that fails: the install completes, the service stops, and
# the event says what to do. A damaged record: Status "A".
damage_pair "$Dir"
at '2026-01-07 08:00:00'
msiexec '/i over a damaged pair' /i 'C:\hours.msi'
await_stopped_with 1066 3
e2e_expect_file_bytes "$Dir/HOURS.DAT" "$Damaged"
e2e_expect_file_bytes "$Dir/HOURS.BAK" "$Damaged"
expect_events Error 203 "$FailedStart"

# A start held in onoff's error pause (3 s), and /x at once: it waits for
# the start to end, and completes.
win sc start hours-onoff
e2e_expect_eq 'the state after sc start' '2 START_PENDING' "$(service_field STATE)"
msiexec '/x during a start' /x 'C:\hours.msi'
expect_logged 'The service hours-onoff was starting, and has stopped by itself: onoff ON' \
  'C:\ProgramData\hours\ ended with exit code 3 (the event log has its report).'
expect_removed
e2e_expect_file_bytes "$Dir/HOURS.DAT" "$Damaged"
expect_events Error 203 "$FailedStart"
