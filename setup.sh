#!/bin/bash
# The two set-up commands of the README, for Debian 12 or Ubuntu 24.04 and
# later with nothing but apt:
#
#   ./setup.sh run    installs what the build needs, builds the programs
#                     (build-programs/), and runs the everyday job in ~/hours/:
#                     new_data (answer Y; not when a pair is there already),
#                     onoff ON, onoff OFF
#   ./setup.sh test   installs what the tests need, builds and runs every
#                     test: the quick tests (ctest --preset default), the
#                     system tests (--preset system: the package, boots, the
#                     virtual machine), the quick tests again under the
#                     sanitizers, the fuzzers, and the Windows build's tests
#
# A missing package is installed with apt-get, as root or through sudo, and
# named first. The tests never run a program on this machine's own clock (see
# docs/testing.md); the run command does, as a user would.
set -euo pipefail
cd "$(dirname "$0")"

build_needs=(cmake make g++)
# libclang-rt-N-dev, the fuzzers' run-time, goes with clang's version N and
# is added once clang is there.
test_needs=(clang clang-format-14 libgtest-dev libgmock-dev libbenchmark-dev tmux faketime strace util-linux python3 tzdata
            dpkg-dev binutils groff-base man-db mandoc lintian systemd mmdebstrap systemd-container
            prometheus prometheus-node-exporter qemu-system-x86 e2fsprogs
            g++-mingw-w64-x86-64-posix wine wine64 wixl msitools)
# wine is only ever started by tests/windows/run_exe.sh, under `unshare -r`:
# a Windows program run as root outside it would set this machine's clock.

say() { echo "setup.sh: $*"; }
step() { echo "+ $*"; "$@"; }

# need PACKAGE...: apt-get installs those not installed yet.
need() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  local as=()
  if [ "$(id -u)" != 0 ]; then
    command -v sudo >/dev/null || { say "needs root or sudo to install: ${missing[*]}" >&2; exit 1; }
    as=(sudo)
  fi
  say "installing with ${as[*]:+sudo }apt-get: ${missing[*]}"
  step "${as[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq </dev/null
  step "${as[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

case "${1:-}" in
  run)
    need "${build_needs[@]}"
    step cmake --preset programs
    step cmake --build --preset programs
    step mkdir -p "$HOME/hours"
    # A pair there already holds hours: it is counted on, never made afresh.
    if [ -e "$HOME/hours/HOURS.DAT" ]; then
      say "$HOME/hours/ holds a pair already: counting on from it"
    else
      step build-programs/new_data/new_data "$HOME/hours/"
    fi
    step build-programs/onoff/onoff ON "$HOME/hours/"
    step build-programs/onoff/onoff OFF "$HOME/hours/"
    ;;
  test)
    need "${build_needs[@]}" "${test_needs[@]}"
    clang_major=$(clang++ -dumpversion | cut -d. -f1)
    need "libclang-rt-$clang_major-dev"
    # Each suite's results go to a JUnit file, so that a test that skipped
    # without a reason of this machine's (tests/allowed_skips.txt) fails.
    step cmake --preset default
    step cmake --build --preset default
    step ctest --preset default --output-junit ctest-quick.xml
    step ctest --preset system --output-junit ctest-system.xml
    step python3 tests/check_skips.py build/ctest-quick.xml build/ctest-system.xml
    step cmake --preset sanitize
    step cmake --build --preset sanitize
    step ctest --preset sanitize --output-junit ctest-sanitize.xml
    step python3 tests/check_skips.py build-sanitize/ctest-sanitize.xml
    step cmake --preset fuzz
    step cmake --build --preset fuzz
    step tests/faults/run_fuzzers.sh build-fuzz 20
    step cmake --preset windows
    step cmake --build --preset windows
    step ctest --preset windows --output-junit ctest-windows.xml
    step python3 tests/check_skips.py build-windows/ctest-windows.xml
    ;;
  *)
    echo "usage: ./setup.sh run | test" >&2
    exit 2
    ;;
esac
