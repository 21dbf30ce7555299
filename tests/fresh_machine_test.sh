#!/bin/bash
# The README's run command on a fresh machine: a Debian root made with
# mmdebstrap (minbase: nothing but apt), a copy of this source tree in it, and
# "./setup.sh run" in it as root with Y for new_data's question. Checked: it
# names what it installs and installs it, needs no GoogleTest nor Google
# Benchmark, builds the programs, and new_data, onoff ON and onoff OFF leave a
# shut-off pair in ~/hours/.
#
# The run command runs in systemd-nspawn, which drops CAP_SYS_TIME (and
# --drop-capability says so once more), so nothing in it can set this
# machine's clock; none of its runs asks about the clock (the record is
# stamped by new_data a moment before). It shares this machine's network for
# apt. Exits 77 (skipped) when not root or when the package mirror cannot be
# reached.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
started=$SECONDS
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
[ "$(id -u)" = 0 ] || { echo "SKIP: mmdebstrap and systemd-nspawn need root"; exit 77; }
for tool in mmdebstrap systemd-nspawn python3; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
root="$work/root"
trap 'rm -rf --one-file-system "$work"' EXIT

. "$(dirname "$0")/debian_root.sh"
before=$SECONDS
debian_root "$root" "$work/mmdebstrap.log"
echo "mmdebstrap (minbase): $((SECONDS - before)) s"

# The source tree as a clone has it, with what is not committed yet; no build folder.
tree="$root/root/source"
mkdir -p "$tree"
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
     while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
     tar --null -T - -cf -) | tar -xf - -C "$tree"
else
  (cd "$source_dir" && tar --exclude='./build*' -cf - .) | tar -xf - -C "$tree"
fi

# new_data reads its key from the pipe; apt-get and the build read nothing.
before=$SECONDS
status=0
printf Y | systemd-nspawn -D "$root" --quiet --register=no --keep-unit --pipe --drop-capability=CAP_SYS_TIME \
  --timezone=off --chdir=/root/source -E HOME=/root bash ./setup.sh run >"$work/run.log" 2>&1 || status=$?
echo "the run command in the fresh root: $((SECONDS - before)) s"
sed 's/^/  | /' "$work/run.log" | tail -25
[ $status -eq 0 ] && pass "./setup.sh run ended with 0" || fail "./setup.sh run ended with $status"

grep -E '^setup.sh: installing with apt-get: ' "$work/run.log" >"$work/installing" ||
  fail "the run command did not say what it installs"
echo "the run command said: $(cat "$work/installing")"
for package in cmake make g++; do
  grep -qw -- "$package" "$work/installing" || fail "the run command did not name $package"
  chroot "$root" dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    fail "$package is not installed in the root"
done
for package in libgtest-dev libgmock-dev googletest libbenchmark-dev; do
  chroot "$root" dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" &&
    fail "$package was installed for the programs"
done
for program in onoff fix_data new_data show_data; do
  [ -x "$tree/build-programs/$program/$program" ] || fail "no build-programs/$program/$program"
done
[ ! -e "$tree/build-programs/onoff/onoff_bench" ] || fail "onoff_bench was built without Google Benchmark"
for text in "Do you want to create the file /root/hours/HOURS.DAT ? (Y/N) Y" \
            "This computer has been working since" "The computer has been working since" "So far I had"; do
  grep -qF -- "$text" "$work/run.log" || fail "no '$text' in the run command's output"
done

# The pair: shut off, stamped now, HOURS.BAK the running record of new_data.
if python3 - "$root/root/hours" <<'EOF'
import sys
folder = sys.argv[1]
dat, bak = (open(f'{folder}/{name}', 'rb').read() for name in ('HOURS.DAT', 'HOURS.BAK'))
sys.exit(0 if len(dat) == len(bak) == 20 and dat[:2] == b'\x01l' and bak[:2] == b'\x01a' else 1)
EOF
then
  pass "new_data, onoff ON and onoff OFF left a shut-off pair in ~/hours/"
else
  fail "the pair in ~/hours/: $(ls -l "$root/root/hours" 2>&1 | tr '\n' ' ')"
fi

echo "whole test: $((SECONDS - started)) s"
if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "fresh machine test passed"
