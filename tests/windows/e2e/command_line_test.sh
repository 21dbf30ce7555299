# A data folder with a blank, typed in a Command Prompt with its final
# backslash in the quotes, "C:\my hours\", as the service and msiexec take
# it and as users type it, and in the form that CommandLineToArgvW wants,
# "C:\my hours\\": every program finds the same pair either way (the word
# comes to the program as C:\my hours" and is read as C:\my hours\ ). Each
# from a batch file, so that the command line is the one typed.
source "$(dirname "$0")/service_lib.sh"
service_init "$1"
mkdir -p "$E2E_C/my hours" "$E2E_C/tools"
for program in onoff show_data fix_data new_data; do cp "$E2E_BUILD/$program/$program.exe" "$E2E_C/tools/"; done
# Running since 1-5-2026 at 8:00:00 with 32 hours.
printf '\x01a\x08\x00\x00\x00\x00\x00\x05\x00\x01\x00\xea\x07\x84\x00\x00\x00\x00\x20' >"$E2E_C/my hours/HOURS.DAT"
cp "$E2E_C/my hours/HOURS.DAT" "$E2E_C/my hours/HOURS.BAK"
at '2026-01-05 12:00:00'

typed() {  # COMMAND: as a line of a batch file
  printf '@%s\r\n' "$1" >"$E2E_C/typed.bat"
  win cmd /c 'C:\typed.bat'
}
for folder in '"C:\my hours\"' '"C:\my hours\\"' 'C:\my" "hours\'; do
  typed "C:\\tools\\show_data.exe $folder"
  e2e_expect_eq "exit code of show_data $folder" 0 "$E2E_CODE"
  expect_output 'Status:        running' 'Switched on:   8:00.00 on 1-5-2026'
  typed "C:\\tools\\show_data.exe --json $folder"
  e2e_expect_eq "exit code of show_data --json $folder" 0 "$E2E_CODE"
  typed "C:\\tools\\onoff.exe ON $folder"
  e2e_expect_eq "exit code of onoff ON $folder" 0 "$E2E_CODE"
  expect_output 'This computer has been working since 8:00.00 already.'
done
# new_data asks about the file in the folder as read.
typed 'C:\tools\new_data.exe "C:\my hours\" <NUL'
expect_output 'Do you want to create the file C:\my hours\HOURS.DAT ? (Y/N)'
# A quote inside a word stays a quote: only the last one is the backslash.
typed 'C:\tools\show_data.exe "C:\my\"hours\"'
e2e_expect_eq 'exit code of show_data with a quote inside' 2 "$E2E_CODE"
