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
#   - its tables as msiinfo shows them: the service's vital bit, the upgrade
#     of the same version, each program's File.Version, the properties of
#     Add or Remove Programs, the secure properties, the folders' access
#     lists, when the stop runs;
#   - on the installed product: msiexec /i again (nothing runs, the service
#     goes on), a repair (/fa: the switch-off and the switch-on, nothing
#     lost), a rebuild of the same version (it replaces the first: one
#     product), each the pair's bytes as by hand;
#   - the folders made safe: a data folder that others could write before,
#     others may not write after (what wine shows of an access list: its
#     mode bits);
#   - a DATADIR with a HOURS.DAT that another user may write: the install
#     rolls back, its log says why and that the pair was neither created
#     nor changed;
#   - the zip's service, taken over by the MSI with its record: the zip's
#     stop records the switch-off, the MSI's start the switch-on; one that
#     records elsewhere ends the install;
#   - METRICSDIR: the metrics file written, removed with the product;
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
command -v wixl >/dev/null && command -v msibuild >/dev/null && command -v msiinfo >/dev/null ||
  { echo "SKIP: no wixl and msitools (msibuild, msiinfo) to make the MSI and read its tables" >&2; exit 77; }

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
# The service stopped and started again by an msiexec run, as by hand:
# the switch-off and the switch-on, nothing lost.
expect_restarted() {
  await_state RUNNING
  by_hand OFF
  by_hand ON
  expect_as_by_hand "$Dir"
  expect_events Information 101 'At the stop of the service, onoff OFF C:\ProgramData\hours\ ended with exit code 0...' \
    Information 100 'At the start of the service, onoff ON C:\ProgramData\hours\ ended with exit code 0...'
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
# Each text is in the installation's log, in hours_service's lines (its
# messages are wrapped to a console's 79 columns: read as one text).
expect_logged() {
  local text flat
  flat=$(sed -n 's/^.*hours_service: //p' "$MsiLog" | tr '\n' ' ')
  for text in "$@"; do
    [[ "$flat" == *"$text"* ]] || e2e_fail "the installation's log lacks: $text
$(grep -F 'hours_service: ' "$MsiLog")"
  done
}
msiexec_fails() {  # WHAT CODE ARGS...: the install refused with CODE (wine's exit code is its last 8 bits)
  local what=$1 code=$2
  shift 2
  rm -f "$E2E_C/msi.log"
  win msiexec "$@" /qn /l*v 'C:\msi.log'
  MsiLog="$E2E_TMP/msi.log"
  tr -d '\r' <"$E2E_C/msi.log" >"$MsiLog"
  e2e_expect_eq "exit code of msiexec $what" "$((code & 255))" "$E2E_CODE"
}
table() { msiinfo export "$1" "$2" | tail -n +4 | tr -d '\r'; }
others_may_write() { [ $((8#$(stat -c '%a' "$1") & 2)) -ne 0 ]; }
expect_removed() {
  e2e_expect_eq 'the service after /x' '' "$(service_field STATE)"
  e2e_expect_eq 'the event source after /x' '' "$(registry_value "$Source" EventMessageFile)"
  [ ! -e "$Programs/onoff.exe" ] && [ ! -e "$Programs/hours_service.exe" ] || e2e_fail "programs left: $(ls "$Programs")"
}
started_on() {  # FOLDER HOURS: the event of a start whose ON found the pair running
  printf 'At the start of the service, onoff ON %s ended with exit code 0.\r\nThis computer has been working since %s already.\r\nSo far I had%s hours of work.' "$@"
}

# --- The tables.
e2e_expect_eq 'the service (ErrorControl 32769: normal, vital)' 'hours_onoff 32769' \
  "$(table "$Msi" ServiceInstall | cut -f1,6 | tr '\t' ' ')"
e2e_expect_eq 'the upgrades (0x300: both bounds included; 2: detect only)' \
  "0.0.0 $Version 768 WIX_UPGRADE_DETECTED
$Version  2 WIX_DOWNGRADE_DETECTED" "$(table "$Msi" Upgrade | cut -f2,3,5,7 | tr '\t' ' ' | sort)"
e2e_expect_eq 'the programs'"'"' versions' "fix_data.exe $Version.0 1033
hours_service.exe $Version.0 1033
new_data.exe $Version.0 1033
onoff.exe $Version.0 1033
show_data.exe $Version.0 1033" "$(table "$Msi" File | cut -f1,5,6 | grep '\.exe' | tr '\t' ' ' | sort)"
Properties=$(table "$Msi" Property)
for property in 'ARPNOMODIFY	1' 'UpgradeCode	{C6CCEFD6-C69C-499D-B83E-494348588A19}' \
  'SecureCustomProperties	DATADIR;METRICSDIR;WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED'; do
  grep -qxF "$property" <<<"$Properties" || e2e_fail "the Property table lacks $property: $Properties"
done
e2e_expect_eq 'ARPINSTALLLOCATION' 'ARPINSTALLLOCATION [INSTALLDIR]' \
  "$(table "$Msi" CustomAction | awk -F'\t' '$1 == "SetInstallLocation" { print $3, $4 }')"
e2e_expect_eq 'the folders'"'"' access lists' \
  'DataFolder DATADIR CreateFolder O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)
ProgramsFolder INSTALLDIR CreateFolder O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)' \
  "$(table "$Msi" MsiLockPermissionsEx | cut -f1-4 | tr '\t' ' ' | sort)"
e2e_expect_eq 'when the service is stopped' \
  'StopHoursService ($Service=2 OR ($Service=3 AND ?Service=3)) AND NOT WIX_UPGRADE_DETECTED' \
  "$(table "$Msi" InstallExecuteSequence | awk -F'\t' '$1 == "StopHoursService" { print $1, $2 }')"

# --- An install on a machine without a pair, into a data folder that
# others could write (made by another user before the install, as
# C:\ProgramData lets every user make one); then the run that changes
# nothing, a repair, a rebuild, and the removal.
mkdir -p "$Dir"
chmod 777 "$Dir"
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
expect_logged 'The pair is created in C:\ProgramData\hours\ (HOURS.DAT and HOURS.BAK)'
! others_may_write "$Dir" || e2e_fail "others may still write the data folder: $(stat -c '%A' "$Dir")"
! others_may_write "$Programs" || e2e_fail "others may write the programs' folder: $(stat -c '%A' "$Programs")"
win reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s
e2e_expect_eq 'the install location' 'C:\Program Files\hours\' \
  "$(sed -n 's/^ *InstallLocation  *REG_SZ  *//p' "$E2E_OUT" | tr -d '\r')"

# msiexec /i of the installed product. On Windows a run that changes
# nothing: no component is installed or removed, so StopHoursService's
# condition (the table above) leaves the service running. Wine's Windows
# Installer reinstalls every component there instead, as a repair does:
# then the service is stopped (the switch-off) and started again (the
# switch-on), nothing lost.
at '2026-01-05 09:00:00'
msiexec '/i of the installed product' /i 'C:\hours.msi'
expect_restarted

# A repair that replaces every file (REINSTALLMODE a; wine's msiexec takes
# no /fa): the service stopped first (the switch-off) and started again
# (the switch-on), nothing lost.
at '2026-01-05 10:00:00'
msiexec 'a repair' /i 'C:\hours.msi' REINSTALL=ALL REINSTALLMODE=amus
expect_restarted

# A rebuild of the same version: another ProductCode, the same version; it
# replaces the first, as an upgrade does.
make_msi "$Version" "$E2E_C/hours-rebuild.msi"
at '2026-01-05 11:00:00'
msiexec 'of a rebuild' /i 'C:\hours-rebuild.msi'
expect_restarted
win reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s
e2e_expect_eq 'the products named hours after a rebuild' 1 "$(grep -c 'DisplayName  *REG_SZ  *hours.$' "$E2E_OUT")"

at '2026-01-05 17:00:00'
msiexec /x /x 'C:\hours-rebuild.msi'
by_hand OFF
expect_as_by_hand "$Dir"
expect_events Information 101 'At the stop of the service, onoff OFF C:\ProgramData\hours\ ended with exit code 0.
The computer has been working since 11:00.00.
That'"'"'s actually 6 hours !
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

# --- A DATADIR where another user may write HOURS.DAT (planted, or changed,
# before the folder was safe): the install rolls back and its log says why.
mkdir -p "$E2E_C/planted"
cp "$Dir/HOURS.DAT" "$Dir/HOURS.BAK" "$E2E_C/planted/"
chmod 666 "$E2E_C/planted/HOURS.DAT"
Planted=$(e2e_hex "$E2E_C/planted/HOURS.DAT")
msiexec_fails 'into a folder with a planted record' 1603 /i 'C:\hours.msi' 'DATADIR=C:\planted'
expect_logged 'C:\planted\HOURS.DAT may be changed by Everyone' 'The pair was neither created nor changed.'
e2e_expect_eq 'the service after the rollback' '' "$(service_field STATE)"
e2e_expect_file_bytes "$E2E_C/planted/HOURS.DAT" "$Planted"
expect_events

# --- The zip's service, taken over: installed by hand from a folder of the
# zip's programs, recording in C:\Hours data\; an MSI that names another
# data folder ends, the zip's service untouched; the MSI with that folder
# stops it (its switch-off), removes it and starts its own (the switch-on),
# and METRICSDIR gives the metrics file.
Zip="$E2E_C/ProgramData/hours-zip"
mkdir -p "$Zip" "$E2E_C/metrics"
for program in hours_service onoff new_data fix_data show_data; do cp "$E2E_BUILD/$program/$program.exe" "$Zip/"; done
at '2026-01-06 19:00:00'
win 'C:\ProgramData\hours-zip\hours_service.exe' install 'C:\Hours data\'
e2e_expect_eq 'exit code of the zip'"'"'s install' 0 "$E2E_CODE"
await_state RUNNING
by_hand ON
expect_events Information 100 'At the start of the service, onoff ON "C:\Hours data\\" ended with exit code 0...'
at '2026-01-06 19:30:00'
msiexec_fails 'over the zip'"'"'s service of another folder' 1603 /i 'C:\hours.msi'
expect_logged 'The service hours-onoff of C:\ProgramData\hours-zip\hours_service.exe records in C:\Hours data\, not in C:\ProgramData\hours\.'
# Nothing was changed by the takeover. Wine's rollback then stops and
# deletes every service of the MSI's ServiceControl name, the zip's among
# them (its stop records the switch-off); on Windows the rollback undoes
# only what the install did, and starts the service that StopServices
# stopped again. Either way no switch is lost; under wine the zip's service
# is installed again.
by_hand OFF
expect_as_by_hand "$E2E_C/Hours data"
expect_events Information 101 'At the stop of the service, onoff OFF "C:\Hours data\\" ended with exit code 0...'
e2e_expect_eq 'the zip'"'"'s service after wine'"'"'s rollback' '' "$(service_field STATE)"
at '2026-01-06 19:45:00'
win 'C:\ProgramData\hours-zip\hours_service.exe' install 'C:\Hours data\'
await_state RUNNING
by_hand ON
expect_events Information 100 'At the start of the service, onoff ON "C:\Hours data\\" ended with exit code 0...'
at '2026-01-06 20:00:00'
msiexec 'over the zip'"'"'s service' /i 'C:\hours.msi' 'DATADIR=C:\Hours data' 'METRICSDIR=C:\metrics'
await_state RUNNING
expect_logged 'The service hours-onoff of C:\ProgramData\hours-zip\hours_service.exe is removed; this install'"'"'s service takes its place, with the same record in C:\Hours data\.'
e2e_expect_eq 'the command line after the takeover' 'C:\Program Files\hours\hours_service.exe run "C:\Hours data\\"' \
  "$(registry_value "$Key" ImagePath)"
by_hand OFF
by_hand ON
expect_as_by_hand "$E2E_C/Hours data"
expect_events Information 101 'At the stop of the service, onoff OFF "C:\Hours data\\" ended with exit code 0...' \
  Information 100 'At the start of the service, onoff ON "C:\Hours data\\" ended with exit code 0...'
e2e_expect_eq 'the metrics folder' 'C:\metrics' "$(registry_value 'HKLM\Software\hours' MetricsFolder)"
[ -f "$E2E_C/metrics/hours.prom" ] || e2e_fail "no metrics file: $(ls "$E2E_C/metrics")"
grep -q '^onoff_running{path="C:\\\\Hours data\\\\"} 1$' "$E2E_C/metrics/hours.prom" &&
  [ "$(tail -n 1 "$E2E_C/metrics/hours.prom")" = '# EOF' ] || e2e_fail "the metrics file: $(cat "$E2E_C/metrics/hours.prom")"
[ ! -e "$E2E_C/metrics/hours.prom.tmp" ] || e2e_fail "hours.prom.tmp is left"
at '2026-01-06 21:00:00'
msiexec '/x after the takeover' /x 'C:\hours.msi'
by_hand OFF
expect_as_by_hand "$E2E_C/Hours data"
expect_events Information 101 'At the stop of the service, onoff OFF "C:\Hours data\\" ended with exit code 0...'
expect_removed
[ ! -e "$E2E_C/metrics/hours.prom" ] || e2e_fail "the metrics file is left after /x"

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
