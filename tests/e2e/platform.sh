# The helper library of the build folder's platform, set up for that folder,
# for a script that runs the same checks on the Linux and the Windows build:
#
#   source "$(dirname "$0")/platform.sh" "$1"
#
# A build whose programs are .exe files is a Windows build: its runs go
# through tests/windows/e2e/wine_lib.sh (wine's console in the same tmux
# session); any other is a Linux build, run by lib.sh. Either way every
# function of lib.sh is there, and so are E2E_PLATFORM, E2E_DATAPATH,
# E2E_DIR, E2E_BESIDE and e2e_folder (lib.sh tells them); a check that
# differs by platform reads E2E_PLATFORM. Every program runs under
# unshare -r, where setting the clock fails: lib.sh starts each run so,
# run_exe.sh each of wine's, and wine_lib.sh the whole script as well.
if [ -f "${1:?platform.sh: the build folder}/onoff/onoff.exe" ]; then
  source "$(dirname "${BASH_SOURCE[0]}")/../windows/e2e/wine_lib.sh"
  wine_e2e_init "$1"
else
  source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
  e2e_init "$1"
fi
