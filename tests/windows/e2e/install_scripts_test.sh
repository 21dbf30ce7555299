# install.cmd and uninstall.cmd of the zip, as a double-click and an
# elevated second run start them, with stand-ins for hours_service.exe and
# PowerShell that show how they were called and end with the code asked
# for: exit code 5 (not an administrator) asks PowerShell, once, to run the
# script again with the rights and the word "elevated", and the first window
# closes; the elevated run asks no more; a refused elevation, and every
# other code, is shown with a pause and given back. Each in C:\Program
# Files\hours\ and in a folder whose name has an apostrophe, a blank and
# an &, which reaches PowerShell whole. (Under wine the user is an
# administrator, so the real hours_service.exe never ends with 5:
# package_test.sh runs the scripts with it.)
source "$(dirname "$0")/wine_lib.sh"
wine_e2e_init "$1"

# The prefix's files are links to its template's: replaced, never written into.
cp --remove-destination "$E2E_BUILD/tests/windows/stand_in.exe" \
  "$E2E_C/windows/system32/WindowsPowerShell/v1.0/powershell.exe" || e2e_fail "no PowerShell to stand in for"

run_script() {  # CODE SCRIPT [WORD]: CODE that of hours_service.exe, or SERVICE:POWERSHELL
  E2E_OUT="$E2E_TMP/script.out"
  # As a double-click starts it, in its folder; by its plain name, since
  # wine's cmd.exe does not take cmd /c ""NAME" WORDS" as Windows does (the
  # outer quotes dropped), and a name with an & would not reach it whole.
  # What the folder's name can break is how the script's own lines use it.
  printf '@cd /d "%s"\r\n@cmd /c %s %%*\r\n@exit /b %%errorlevel%%\r\n' "$Windows" "$2" >"$E2E_C/click.bat"
  (export HOURS_SERVICE_CODE="${1%%:*}" POWERSHELL_CODE="${1#*:}"
   [ "$POWERSHELL_CODE" = "$1" ] && POWERSHELL_CODE=0
   cd "$E2E_WORK" && eval "$(wine_command '2026-01-05 08:00:00' cmd /c 'C:\click.bat' ${3:-})" \
     </dev/null >"$E2E_OUT" 2>&1)
  E2E_CODE=$?
}
expect_lines() {  # WHAT LINE...: the output, line by line
  local what=$1
  shift
  e2e_expect_eq "$what" "$(printf '%s\n' "$@")" "$(tr -d '\r' <"$E2E_OUT")"
}

for Windows in 'C:\Program Files\hours' "C:\\Tom's hours & more"; do
  Folder="$E2E_C/${Windows#C:\\}"
  Folder="${Folder//\\//}"
  mkdir -p "$Folder"
  cp "$E2E_BUILD/packaging/windows/install.cmd" "$E2E_BUILD/packaging/windows/uninstall.cmd" "$Folder/" ||
    e2e_fail "the scripts are not built"
  cp "$E2E_BUILD/tests/windows/stand_in.exe" "$Folder/hours_service.exe" || e2e_fail "stand_in.exe is not built"
  for pair in install:install uninstall:uninstall; do
    script="${pair%%:*}.cmd" word="${pair#*:}"
    called="stand-in: \"$Windows\\hours_service.exe\" $word"
    pause='Press any key to continue... '  # wine's words for pause
    asked=("stand-in: powershell -NoProfile -Command \"Start-Process -FilePath \$env:HOURS_SCRIPT -ArgumentList 'elevated' -Verb RunAs\""
           "stand-in: HOURS_SCRIPT=$Windows\\$script")

    run_script 5 "$script"
    e2e_expect_eq "exit code of $script, not an administrator" 0 "$E2E_CODE"
    expect_lines "$script, not an administrator" "$called" "Asking for an administrator's rights..." "${asked[@]}"

    run_script 5:1 "$script"
    e2e_expect_eq "exit code of $script, the rights refused" 1 "$E2E_CODE"
    expect_lines "$script, the rights refused" "$called" "Asking for an administrator's rights..." "${asked[@]}" "$pause"

    run_script 5 "$script" elevated
    e2e_expect_eq "exit code of $script, elevated and refused" 5 "$E2E_CODE"
    expect_lines "$script, elevated and refused" "$called" "$pause"

    for code in 0 3 4 6; do
      run_script "$code" "$script"
      e2e_expect_eq "exit code of $script after $code" "$code" "$E2E_CODE"
      expect_lines "$script after $code" "$called" "$pause"
    done
  done
done
