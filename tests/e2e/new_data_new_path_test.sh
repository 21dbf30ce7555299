# NEW_DATA: N asks for a new path, which is then named in the question again
# and used as typed; Backspace and Esc edit the path line.
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

Fresh="01 61 $(e2e_le16 6) $(e2e_le16 5) $(e2e_le16 59) $(e2e_le16 1) $(e2e_le16 2) $(e2e_le16 2030) 00 00 00 00 00 00"
Prompt='Please enter a new path ( e.g. C:\START\ ) :'

mkdir "$E2E_WORK/Other"
e2e_start '2030-02-01 06:05:59' new_data nowhere/
e2e_wait_for 'file nowhere/HOURS.DAT ? (Y/N)'
e2e_type n
e2e_wait_for "$Prompt"
e2e_type 'junk'
e2e_wait_row 5 'junk'
e2e_keys Escape  # alone: known as Esc when no byte follows within the wait
e2e_wait_row 5 ''
e2e_type 'Othx'
e2e_keys BSpace
e2e_type 'er/'
e2e_wait_row 5 'Other/'
e2e_keys Enter
e2e_wait_for 'file Other/HOURS.DAT ? (Y/N)'
e2e_expect_row 1 ''
e2e_expect_row 2 'Do you want to create the file nowhere/HOURS.DAT ? (Y/N)'
e2e_expect_row 3 ''
e2e_expect_row 4 "$Prompt"
e2e_expect_row 5 'Other/'
e2e_expect_row 6 'N'
e2e_expect_row 7 'Do you want to create the file Other/HOURS.DAT ? (Y/N)'
e2e_type Y
e2e_expect_exit 0
e2e_expect_row 7 'Do you want to create the file Other/HOURS.DAT ? (Y/N) Y'
e2e_expect_file_bytes "$E2E_WORK/Other/HOURS.DAT" "$Fresh"
e2e_expect_file_bytes "$E2E_WORK/Other/HOURS.BAK" "$Fresh"
e2e_expect_no_file "$E2E_WORK/nowhere"
e2e_expect_stty_unchanged

# An empty path line: the question names the file alone, created here.
e2e_start '2030-02-01 06:05:59' new_data Other/
e2e_wait_for '(Y/N)'
e2e_type N
e2e_wait_for "$Prompt"
e2e_keys Enter
e2e_wait_for 'Do you want to create the file HOURS.DAT ? (Y/N)'
e2e_type y
e2e_expect_exit 0
e2e_expect_file_bytes "$E2E_WORK/HOURS.DAT" "$Fresh"
e2e_expect_file_bytes "$E2E_WORK/HOURS.BAK" "$Fresh"
e2e_expect_stty_unchanged
