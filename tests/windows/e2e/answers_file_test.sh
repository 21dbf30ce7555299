# Answers from a file written with Windows line ends: CR LF is one Enter,
# from a file (standard input redirected) and from a pipe of cmd.exe
# ("type answers.txt | ..."). FIX_DATA mends a record field by field;
# NEW_DATA takes N, a new folder and Y. Outside tmux: the plain text.
source "$(dirname "$0")/wine_lib.sh"
wine_e2e_init "$1"

write_bytes() {  # FILE "01 61 ..."
  printf "$(printf '%s' "$2" | sed 's/\([0-9a-f][0-9a-f]\) */\\x\1/g')" >"$1"
}
Access=$E2E_ACCESS
[ ${#Access} = 1 ] || e2e_fail "no access character in $E2E_BUILD/CMakeCache.txt"

Dir="$E2E_C/TOOLS/START"
mkdir -p "$Dir" "$E2E_C/ProgramData/hours" "$E2E_C/TOOLS/OTHER"
cp "$(e2e_program fix_data)" "$(e2e_program new_data)" "$E2E_C/ProgramData/hours/"
# Status "A" (damaged), 7:30:00 on 4 January 2026, 100 hours.
Loaded="01 41 $(e2e_le16 7) $(e2e_le16 30) $(e2e_le16 0) $(e2e_le16 4) $(e2e_le16 1) $(e2e_le16 2026) 87 00 00 00 00 48"
# Status "l", 8:00:00 on 5 January 2026, 101.5 hours.
Mended="01 6c $(e2e_le16 8) $(e2e_le16 0) $(e2e_le16 0) $(e2e_le16 5) $(e2e_le16 1) $(e2e_le16 2026) 87 00 00 00 00 4b"
# The access key, then status, hour, minute, second, month, day, year, total, and the Enter that saves.
printf '%sl\r\n8\r\n0\r\n\r\n\r\n5\r\n\r\n+1.5\r\n\r\n' "$Access" >"$E2E_C/answers.txt"

for how in file pipe; do
  write_bytes "$Dir/HOURS.DAT" "$Loaded"
  write_bytes "$Dir/HOURS.BAK" "$Loaded"
  if [ "$how" = file ]; then
    e2e_run_plain '2026-01-05 08:30:00' fix_data 'C:\TOOLS\START\' <"$E2E_C/answers.txt"
  else
    wine_cmd '2026-01-05 08:30:00' 'type C:\answers.txt | C:\ProgramData\hours\fix_data.exe C:\TOOLS\START\'
  fi
  e2e_expect_eq "exit code, answers from a $how" 0 "$E2E_CODE"
  e2e_expect_file_bytes "$Dir/HOURS.DAT" "$Mended"
  e2e_expect_file_bytes "$Dir/HOURS.BAK" "$Loaded"
  # Each answer once, and the question once: no Enter came twice.
  e2e_expect_eq "questions asked, answers from a $how" 1 "$(grep -c 'Are the changes okay' "$E2E_OUT")"
done

Fresh="01 61 $(e2e_le16 8) $(e2e_le16 0) $(e2e_le16 0) $(e2e_le16 5) $(e2e_le16 1) $(e2e_le16 2026) 00 00 00 00 00 00"
printf 'nC:\\TOOLS\\OTHER\\\r\ny' >"$E2E_C/new.txt"  # the question takes one key, the path a line
e2e_run_plain '2026-01-05 08:00:00' new_data 'C:\TOOLS\START\' <"$E2E_C/new.txt"
e2e_expect_eq 'exit code of NEW_DATA' 0 "$E2E_CODE"
e2e_expect_eq 'output of NEW_DATA' "$(printf '\r\nDo you want to create the file C:\\TOOLS\\START\\HOURS.DAT ? (Y/N) \r\n\r\nPlease enter a new path ( e.g. C:\\START\\ ) :\r\nC:\\TOOLS\\OTHER\\\r\nN\r\nDo you want to create the file C:\\TOOLS\\OTHER\\HOURS.DAT ? (Y/N) Y\r\n' | od -An -c)" "$(od -An -c "$E2E_OUT")"
e2e_expect_file_bytes "$E2E_C/TOOLS/OTHER/HOURS.DAT" "$Fresh"
e2e_expect_file_bytes "$E2E_C/TOOLS/OTHER/HOURS.BAK" "$Fresh"
