# The zip of the Windows build (cpack -G ZIP): its name and its files, the
# texts with CR LF, programs that need no DLL but the system's and carry a
# version resource and a manifest, a README.txt that gives every exit code
# of every program; then its programs, unpacked into C:\Program Files\ as
# the README says (the zip's top folder with them), run in wine's console: they
# create the pair in C:\TOOLS\START\, count a day, mend it and count the next
# morning, and leave after each step the very bytes that the Linux build
# leaves after the same step. Last the README's five-minute set-up, its
# commands taken from the README as it stands and typed as they are: the
# folder and new_data, install.cmd, show_data, a day, uninstall.cmd, the same
# bytes again. (Wine has no tar.exe: the zip is unpacked where the README's
# tar command puts it, and that command is checked as written.)
#
# Arguments: the Windows build folder, the Linux build folder.
source "$(dirname "$0")/e2e/service_lib.sh"
service_init "$1"
Linux=$(cd "${2:?the Linux build folder}" 2>/dev/null && pwd) || { echo "SKIP: no Linux build in $2" >&2; exit 77; }
[ -x "$Linux/onoff/onoff" ] || { echo "SKIP: no Linux build in $Linux" >&2; exit 77; }

Version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$E2E_BUILD/CMakeCache.txt")
Name="hours-$Version-win64"
(cd "$E2E_TMP" && cpack -G ZIP --config "$E2E_BUILD/CPackConfig.cmake" -B "$E2E_TMP/pkg") >"$E2E_TMP/cpack.log" 2>&1 ||
  { cat "$E2E_TMP/cpack.log" >&2; e2e_fail "cpack -G ZIP"; }
Zip="$E2E_TMP/pkg/$Name.zip"
[ -f "$Zip" ] || e2e_fail "no $Name.zip: $(ls "$E2E_TMP/pkg")"

# The files, unpacked where the README of the zip says: into C:\Program Files\,
# which then holds the zip's folder.
Home="$E2E_C/Program Files/$Name"
Readme="$E2E_TMP/README.txt"
mkdir -p "$E2E_C/Program Files"
python3 - "$Zip" "$E2E_C/Program Files" "$Name" "$Readme" <<'EOF' || e2e_fail "the zip's contents"
import sys, zipfile
zip_path, unpacked, name, readme_copy = sys.argv[1:]
with zipfile.ZipFile(zip_path) as z:
    names = sorted(i.filename for i in z.infolist() if not i.is_dir())
    expected = sorted(name + "/" + f for f in ("LICENSE.txt", "README.txt", "fix_data.exe", "new_data.exe", "onoff.exe",
                                               "show_data.exe", "hours_service.exe", "install.cmd", "uninstall.cmd"))
    if names != expected:
        sys.exit("the zip holds %s, not %s" % (names, expected))
    for text in ("README.txt", "LICENSE.txt", "install.cmd", "uninstall.cmd"):
        data = z.read(name + "/" + text)
        if data.count(b"\n") == 0 or data.count(b"\n") != data.count(b"\r\n"):
            sys.exit("%s is not written with CR LF" % text)
    if b"Copyright (c) 2026 the hours authors" not in z.read(name + "/LICENSE.txt"):
        sys.exit("the licence names no copyright")
    readme = z.read(name + "/README.txt")
    # The five-minute set-up, the history, the mending, the removal.
    for words in (b"Double-click install.cmd",
                  b"net start hours-onoff", b"Windows Logs > Application",
                  b"wevtutil qe Application /q:\"*[System[Provider[@Name='hours-onoff']]]\" /f:text /rd:true /c:20",
                  b"\\fix_data.exe\" C:\\ProgramData\\hours\\", b"Double-click uninstall.cmd", b"-x64.msi",
                  b"tar -xf \"%USERPROFILE%\\Downloads\\" + name.encode() + b".zip\" -C \"C:\\Program Files\"",
                  b"EventID=204", b"sc control hours-onoff 128", b"METRICSDIR=",
                  b"%ERRORLEVEL%"):
        if words not in readme:
            sys.exit("README.txt does not say %r" % words)
    # Every exit code of every program, each on a line of its own below its name.
    codes = readme.decode().replace("\r\n", "\n").split("Exit codes (%ERRORLEVEL% in a batch file)")[1]
    codes = codes.split("Any other code is a failing file operation")[0]
    expected = {"onoff": "0 1 2 3 4 6 255", "fix_data": "0 2 6 255", "new_data": "0 2 6 255", "show_data": "0 1 2 3",
                "hours_service": "0 1 2 3 4 5 6"}
    for block in codes.split("\n\n"):
        head = block.strip().split("\n")[0] if block.strip() else ""
        program = head.split(" ")[0].rstrip(":")
        if program in expected:
            found = " ".join(line.split()[0] for line in block.split("\n")[1:] if line.startswith("  ") and line.split()[0].isdigit())
            if found != expected.pop(program):
                sys.exit("README.txt gives the exit codes %s of %s" % (found, program))
    if expected:
        sys.exit("README.txt gives no exit codes of %s" % " ".join(expected))
    for script, word in (("install.cmd", b"install"), ("uninstall.cmd", b"uninstall")):
        if b'"%~dp0hours_service.exe" ' + word + b"\r\n" not in z.read(name + "/" + script):
            sys.exit("%s does not run hours_service.exe %s" % (script, word.decode()))
    z.extractall(unpacked)
    with open(readme_copy, "wb") as f:
        f.write(readme)
EOF
for program in onoff fix_data new_data show_data hours_service; do
  exe="$Home/$program.exe"
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr 'a-z' 'A-Z' | sort | tr '\n' ' ')
  case " $dlls" in
    *LIBSTDC* | *LIBGCC* | *WINPTHREAD* | *MINGW*) e2e_fail "$program.exe needs $dlls" ;;
  esac
  for dll in $dlls; do
    case "$dll" in KERNEL32.DLL | MSVCRT.DLL | SHELL32.DLL | USER32.DLL | ADVAPI32.DLL) ;; *) e2e_fail "$program.exe needs $dll" ;; esac
  done
  resources=$(x86_64-w64-mingw32-windres -i "$exe" -O rc 2>/dev/null)
  grep -q "VALUE \"FileVersion\", \"$Version\"" <<<"$resources" || e2e_fail "$program.exe has no version resource"
  grep -q "VALUE \"OriginalFilename\", \"$program.exe\"" <<<"$resources" || e2e_fail "$program.exe names another file"
  grep -q 'asInvoker' <<<"$resources" || e2e_fail "$program.exe has no manifest"
done

# The programs of the zip, run as a new user would in wine's console.
e2e_program() { printf '%s\n' "$Home/$1.exe"; }
Dir="$E2E_C/TOOLS/START"
mkdir -p "$Dir" "$E2E_WORK/linux/d"

# Each step: the run in wine's console, the same keys to the Linux build.
linux_step() {  # WHEN KEYS PROGRAM WORDS...
  local when=$1 keys=$2 program=$3
  shift 3
  (cd "$E2E_WORK/linux" && printf "$keys" | "${E2E_UNSHARE[@]}" env LD_PRELOAD="$E2E_FAKETIME_LIB" \
    FAKETIME="$when" FAKETIME_DONT_FAKE_MONOTONIC=1 "$Linux/$program/$program" "$@" >/dev/null)
}
same_bytes() {
  e2e_expect_file_bytes "$Dir/HOURS.DAT" "$(e2e_hex "$E2E_WORK/linux/d/HOURS.DAT")"
  e2e_expect_file_bytes "$Dir/HOURS.BAK" "$(e2e_hex "$E2E_WORK/linux/d/HOURS.BAK")"
}

e2e_start '2026-01-05 07:58:12' new_data 'C:\TOOLS\START\'
e2e_wait_for 'Do you want to create the file C:\TOOLS\START\HOURS.DAT ? (Y/N)'
e2e_type y
e2e_expect_exit 0
linux_step '2026-01-05 07:58:12' 'y' new_data d/
same_bytes

e2e_start '2026-01-05 07:58:15' onoff ON 'C:\TOOLS\START\'
e2e_expect_exit 0
e2e_wait_for 'So far I had0.0 hours of work.'
linux_step '2026-01-05 07:58:15' '' onoff ON d/
same_bytes

e2e_start '2026-01-05 17:45:40' onoff OFF 'C:\TOOLS\START\'
e2e_expect_exit 0
e2e_wait_for 'So far I had9.8 hours of work.'
linux_step '2026-01-05 17:45:40' '' onoff OFF d/
same_bytes

# Half an hour more by hand: the access key, every field kept, +0.5, saved.
Access=$E2E_ACCESS
e2e_start '2026-01-05 17:50:00' fix_data 'C:\TOOLS\START\'
wine_wait_cursor '1 2'
e2e_type "$Access"
e2e_wait_for '(a: computer running'
e2e_keys Enter Enter Enter Enter Enter Enter Enter
e2e_type +0.5
e2e_keys Enter
e2e_wait_for 'Are the changes okay ?'
e2e_keys Enter
e2e_expect_exit 0
linux_step '2026-01-05 17:50:00' "$Access\\r\\r\\r\\r\\r\\r\\r+0.5\\r\\r" fix_data d/
same_bytes

e2e_start '2026-01-06 08:02:05' onoff ON 'C:\TOOLS\START\'
e2e_expect_exit 0
e2e_wait_for 'The computer has been turned off at 17:45.40 on 1-5-2026.'
e2e_wait_for 'So far I had10.3 hours of work.'
linux_step '2026-01-06 08:02:05' '' onoff ON d/
same_bytes
e2e_expect_stty_unchanged

# The README's five-minute set-up as it stands: the commands of its step 2
# typed as they are (new_data in the console, answered Y where the README
# says), step 3's double-click on install.cmd in the folder it names (its
# elevation is never asked under wine, where the user is an administrator)
# and its first lines as the README shows them, its show_data command, a day
# of the service, then uninstall.cmd; each step the bytes of the Linux
# build's same step.
readme_part() {  # FROM TO: the lines after the one holding FROM, up to the one holding TO
  tr -d '\r' <"$Readme" | awk -v from="$1" -v to="$2" 'index($0, to) && on { exit } on { print } index($0, from) { on = 1 }'
}
mapfile -t Step2 < <(readme_part '("Run as administrator") and type' 'new_data asks' | sed -n 's/^     //p')
e2e_expect_eq "step 2's commands" 2 "${#Step2[@]}"
Step3=$(tr -d '\r' <"$Readme" | sed -n 's/^3\. Double-click install\.cmd in \(.*\) \. It asks$/\1/p')
[ -n "$Step3" ] || e2e_fail "README.txt names no folder of install.cmd in step 3"
# The show_data command on a line of its own, to be copied as it stands.
ShowData=$(readme_part 'and changes nothing (any user may run it):' 'The MSI' | sed -n 's/^  \([^ ].*\)$/\1/p')
[[ "$ShowData" == *show_data.exe* ]] || e2e_fail "README.txt gives no show_data command: $ShowData"
# A line as it is typed at the Command Prompt: in a batch file of its own.
typed() {  # LINE
  printf '@%s\r\n' "$1" >"$E2E_C/typed.bat"
  win cmd /c 'C:\typed.bat'
}
mkdir -p "$E2E_WORK/linux/e"
Dir="$E2E_C/ProgramData/hours"
linux_pair() {
  e2e_expect_file_bytes "$Dir/HOURS.DAT" "$(e2e_hex "$E2E_WORK/linux/e/HOURS.DAT")"
  e2e_expect_file_bytes "$Dir/HOURS.BAK" "$(e2e_hex "$E2E_WORK/linux/e/HOURS.BAK")"
}
at '2026-01-07 08:00:00'
wine_cmd '2026-01-07 08:00:00' "${Step2[0]}"
e2e_expect_eq "exit code of \"${Step2[0]}\"" 0 "$E2E_CODE"
printf 'y' >"$E2E_TMP/yes"
WIN_INPUT="$E2E_TMP/yes" typed "${Step2[1]}"
e2e_expect_eq "exit code of ${Step2[1]}" 0 "$E2E_CODE"
expect_output 'Do you want to create the file C:\ProgramData\hours\HOURS.DAT ? (Y/N)'
linux_step '2026-01-07 08:00:00' 'y' new_data e/
at '2026-01-07 08:00:05'
typed "\"${Step3}install.cmd\""
e2e_expect_eq 'exit code of install.cmd' 0 "$E2E_CODE"
Shown=$(readme_part 'once, and says so:' 'Nothing else is needed' | sed -n 's/^     //p' | sed '$s/ \.\.\.$//')
[[ "$(tr -d '\r' <"$E2E_OUT")" == "$Shown"* ]] ||
  e2e_fail "install.cmd does not begin as README.txt shows: $(cat "$E2E_OUT")"
await_state RUNNING
linux_step '2026-01-07 08:00:05' '' onoff ON e/
linux_pair
typed "$ShowData"
e2e_expect_eq "exit code of $ShowData" 0 "$E2E_CODE"
expect_output 'Status:        running' 'Switched on:   8:00.00 on 1-7-2026'
at '2026-01-07 17:30:00'
typed "\"${Step3}uninstall.cmd\""
e2e_expect_eq 'exit code of uninstall.cmd' 0 "$E2E_CODE"
expect_output 'The service hours-onoff is stopped: the switch-off is recorded.' \
  'The service hours-onoff is removed. The hours stay in C:\ProgramData\hours\ (HOURS.DAT and HOURS.BAK)'
linux_step '2026-01-07 17:30:00' '' onoff OFF e/
linux_pair
e2e_expect_eq 'the service after uninstall.cmd' '' "$(service_field STATE)"
