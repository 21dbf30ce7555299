#!/bin/bash
# The Debian package and the installed files, from the build folder given as
# $1: builds the package with CPack, checks its control fields and contents,
# installs and removes it with dpkg in a throwaway root, runs the extracted
# new_data, onoff and fix_data on a scratch data folder, lints the manual
# pages, verifies the systemd units and asks lintian about the package.
#
# Every run of a built program is under `unshare -rm` (a user namespace, where
# setting the clock fails) with the time faked: onoff sets the system clock
# when its clock check is answered.
set -euo pipefail

build=$(cd "${1:?usage: package_test.sh BUILD_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
need() { command -v "$1" >/dev/null || { echo "FAIL: $1 is not installed ($2)" >&2; exit 1; }; }
need cpack "cmake"
need dpkg-deb "dpkg"
need dpkg-shlibdeps "dpkg-dev"
need unshare "util-linux"
need groff "groff-base"
need mandoc "mandoc"
need readelf "binutils"
need man "man-db"

# --- the package -----------------------------------------------------------
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; echo "FAIL: cpack -G DEB" >&2; exit 1; }
debs=("$work"/pkg/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: cpack made no single .deb: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
arch=$(dpkg --print-architecture)
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "hours_${version}_${arch}.deb" ] && pass "file name $(basename "$deb")" ||
  fail "file name $(basename "$deb") is not hours_${version}_${arch}.deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = hours ] || fail "Package: $(field Package)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# Dependencies computed from the binaries, not written by hand.
grep -Eq '(^|, )libc6 \(>= [0-9.]+\)' <<<"$(field Depends)" && pass "Depends: $(field Depends)" ||
  fail "Depends does not name libc6 with a version: '$(field Depends)'"
# The programs carry the C++ run-time in them and start as a C program does
# (tests/speed_floor.sh measures it): no libstdc++ or libgcc_s to load.
grep -Eq 'libstdc|libgcc' <<<"$(field Depends)" && fail "Depends names the C++ run-time: '$(field Depends)'"
[ "$(field Description | wc -l)" -gt 3 ] || fail "Description has no long text"

# The exact list of files: the programs, their pages, the units, the documents.
dpkg-deb -c "$deb" >"$work/list"
awk '$1 !~ /^d/ { print $NF }' "$work/list" | sort >"$work/files"
sort >"$work/expected" <<'EOF'
./usr/bin/fix_data
./usr/bin/new_data
./usr/bin/onoff
./usr/bin/show_data
./usr/lib/systemd/system/hours-metrics.path
./usr/lib/systemd/system/hours-metrics.service
./usr/lib/systemd/system/hours-metrics.timer
./usr/lib/systemd/system/hours-onoff.service
./usr/lib/systemd/system/hours-seen.service
./usr/lib/systemd/system/hours-seen.timer
./usr/lib/systemd/system/hours-sleep.service
./usr/lib/systemd/user/hours-onoff.service
./usr/lib/systemd/user/hours-seen.service
./usr/lib/systemd/user/hours-seen.timer
./usr/share/doc/hours/changelog.gz
./usr/share/doc/hours/copyright
./usr/share/hours/hours.rules.yml
./usr/share/man/man1/fix_data.1.gz
./usr/share/man/man1/new_data.1.gz
./usr/share/man/man1/onoff.1.gz
./usr/share/man/man1/show_data.1.gz
EOF
diff "$work/expected" "$work/files" >/dev/null && pass "package holds exactly the expected files" ||
  fail "package files differ from the expected list: $(diff "$work/expected" "$work/files" | tr '\n' ' ')"
awk '{ print $2 }' "$work/list" | grep -vx 'root/root' >/dev/null && fail "files not owned by root/root" || true

if command -v lintian >/dev/null; then
  # Errors and warnings fail; the info tags (hardening flags, the .comment
  # section that strip leaves, no init.d script) are accepted. Its temporary
  # files go in the work folder: lintian leaves some of them behind.
  if TMPDIR="$work" lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
    pass "lintian: no errors or warnings"
  else
    fail "lintian: $(grep -E '^[EW]: ' "$work/lintian.log" | tr '\n' ' ')"
  fi
else
  echo "skipped: lintian is not installed, the package was not checked by it"
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
bin="$root/usr/bin"
for program in onoff fix_data new_data show_data; do
  [ -x "$bin/$program" ] || { fail "$program missing or not executable"; continue; }
  readelf -S "$bin/$program" | grep -q '\.symtab' && fail "$program is not stripped" || true
  needed=$(readelf -d "$bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  grep -Eq 'libstdc\+\+|libgcc_s' <<<"$needed" && fail "$program loads the C++ run-time: $needed"
  # What the loader maps, needs of needs included (ldd lists them without
  # running the program; under unshare -r all the same).
  mapped=$(unshare -r ldd "$bin/$program" 2>&1 | awk '{ print $1 }' | tr '\n' ' ')
  if grep -Eq 'libstdc\+\+|libgcc_s' <<<"$mapped"; then
    fail "$program maps the C++ run-time at its start: $mapped"
  elif ! grep -q 'libc\.so' <<<"$mapped"; then
    fail "ldd lists no libc for $program: $mapped"
  else
    pass "$program maps no C++ run-time: $mapped"
  fi
done
unit="$root/usr/lib/systemd/system/hours-onoff.service"
for line in 'Type=oneshot' 'RemainAfterExit=yes' 'ExecStart=/usr/bin/onoff ON /var/lib/hours/' \
            'ExecStop=/usr/bin/onoff OFF /var/lib/hours/' 'StateDirectory=hours' 'StandardInput=null'; do
  grep -qx "$line" "$unit" || fail "system unit lacks '$line'"
done
grep -qx 'Also=hours-sleep.service hours-seen.timer' "$unit" ||
  fail "system unit does not enable hours-sleep.service and hours-seen.timer with it"
# The heartbeat: onoff --seen every minute, after the boot's switch-on.
for line in 'ExecStart=/usr/bin/onoff --seen /var/lib/hours/' 'After=hours-onoff.service' 'StandardInput=null'; do
  grep -qx "$line" "$root/usr/lib/systemd/system/hours-seen.service" || fail "hours-seen.service lacks '$line'"
done
for line in 'OnUnitActiveSec=1min' 'AccuracySec=1s' 'WantedBy=timers.target'; do
  grep -qx "$line" "$root/usr/lib/systemd/system/hours-seen.timer" || fail "hours-seen.timer lacks '$line'"
done
# The sleep unit: OFF before the system sleeps, ON after it has woken.
sleep_unit="$root/usr/lib/systemd/system/hours-sleep.service"
for line in 'Type=oneshot' 'RemainAfterExit=yes' 'StopWhenUnneeded=yes' 'Before=sleep.target' 'WantedBy=sleep.target' \
            'ExecStart=/usr/bin/onoff OFF /var/lib/hours/ sleep' 'ExecStop=/usr/bin/onoff ON /var/lib/hours/ wake' \
            'StandardInput=null' 'StandardOutput=journal'; do
  grep -qx "$line" "$sleep_unit" || fail "sleep unit lacks '$line'"
done
# Both system units keep the same sandboxing and time limits.
diff <(grep -E '^(Protect|NoNewPrivileges|Timeout|StateDirectory)' "$unit") \
     <(grep -E '^(Protect|NoNewPrivileges|Timeout|StateDirectory)' "$sleep_unit") >/dev/null ||
  fail "the sleep unit's sandboxing or time limits differ from hours-onoff.service's"
grep -qx 'ExecStart=/usr/bin/onoff ON %h/.local/state/hours/' "$root/usr/lib/systemd/user/hours-onoff.service" ||
  fail "user unit lacks its ExecStart"
gzip -t "$root/usr/share/doc/hours/changelog.gz" || fail "changelog.gz is not gzip"
# The copyright file in Debian's machine-readable form, with the licence text
# and the holder of the LICENSE file at the top of the sources.
copyright="$root/usr/share/doc/hours/copyright"
source_dir=$(cd "$(dirname "$0")/.." && pwd)
[ "$(head -1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "copyright is not in the machine-readable format: $(head -1 "$copyright")"
grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")" "$copyright" ||
  fail "copyright does not name the holder of LICENSE"
if diff <(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//') \
        <(sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE") >/dev/null; then
  pass "copyright: Expat, the text of LICENSE"
else
  fail "the licence text in copyright differs from LICENSE"
fi

# --- runs with the clock frozen ----------------------------------------------
data="$work/data/"
mkdir -p "$data"
# faketime's library, put in front of the program itself: the faketime wrapper
# runs the program as its child and lets the clock run from the given time, so
# a loaded machine saw a second pass; here the clock stands still.
faketime_library=
for folder in /usr/lib/x86_64-linux-gnu /usr/lib/aarch64-linux-gnu /usr/lib64 /usr/lib; do
  [ -e "$folder/faketime/libfaketime.so.1" ] && { faketime_library="$folder/faketime/libfaketime.so.1"; break; }
done
[ -n "$faketime_library" ] || { echo "FAIL: faketime's library libfaketime.so.1 is not installed (faketime)" >&2; exit 1; }
# run TIME KEYS PROGRAM ARGS...: the program's output (bells and carriage
# returns dropped) in $out, its exit status in $rc, the clock frozen at TIME.
# KEYS is a printf format for standard input, or "" for /dev/null (no
# keyboard). The run gets a /dev/shm of its own, mounted before faketime's
# library is loaded: the library leaves a file there named after the process
# id, which would stand in the way of a later process of that id.
run() {
  local when=$1 keys=$2
  shift 2
  local input=/dev/null
  if [ -n "$keys" ]; then input="$work/keys"; printf -- "$keys" >"$input"; fi
  rc=0
  out=$(timeout 30 unshare -rm sh -ec 'mount -t tmpfs -o size=1m hours-shm /dev/shm; exec "$@"' sh \
          env LD_PRELOAD="$faketime_library" FAKETIME="$when" FAKETIME_DONT_FAKE_MONOTONIC=1 "$@" <"$input" 2>&1) || rc=$?
  out=$(tr -d '\r\a' <<<"$out")
}
expect() { # DESCRIPTION STATUS TEXT...: the last run's status and texts
  local what=$1 status=$2; shift 2
  local ok=1
  [ "$rc" = "$status" ] || { fail "$what: exit status $rc, expected $status"; ok=0; }
  for text in "$@"; do
    grep -qF -- "$text" <<<"$out" || { fail "$what: no '$text' in output:"$'\n'"$out"; ok=0; }
  done
  [ $ok = 1 ] && pass "$what"
  return 0
}
bytes() { od -An -tx1 -v "$1" | tr -d ' \n'; }
unchanged() { # DESCRIPTION: the pair is as saved in $work/saved.*
  cmp -s "$work/saved.dat" "${data}HOURS.DAT" && cmp -s "$work/saved.bak" "${data}HOURS.BAK" ||
    fail "$1: the hours files changed"
}
save_pair() { cp "${data}HOURS.DAT" "$work/saved.dat"; cp "${data}HOURS.BAK" "$work/saved.bak"; }

# A fresh record of 8:00 on 1-5-2026: length 1 and "a", hour 8, minute 0,
# second 0, day 5, month 1, year 2026, no hours.
fresh=0161"0800""0000""0000""0500""0100""ea07"000000000000
off=016c"0800""0000""0000""0500""0100""ea07"000000000000  # the same moment, switched off

# --- the maintainer scripts, in an empty root ---------------------------------
# dpkg installs the package into an empty root (no libc6 registered, hence
# --force-depends) and purges it. The root has no shell, so the scripts run
# chrootless, on DPKG_ROOT, as debootstrap-like tools run them; deb-systemd-
# helper enables the units in the root. The whole dpkg run is in a user
# namespace with the clock frozen (the postinst runs new_data), and this
# machine's /etc/systemd, /var/lib/systemd and /run/systemd are covered there
# by empty tmpfs, which must stay empty: nothing reaches this machine's units.
droot="$work/dpkgroot"
mkdir -p "$droot/var/lib/dpkg/info" "$droot/var/lib/dpkg/updates"
touch "$droot/var/lib/dpkg/status" "$droot/var/lib/dpkg/available"
# in_root TIME DPKG_OPTION...: dpkg on the root, its output in $out, its status in $rc.
in_root() {
  local when=$1
  shift
  rc=0
  out=$(timeout 120 unshare -rm sh -ec '
    for folder in /dev/shm /etc/systemd /var/lib/systemd /run/systemd; do
      [ -d "$folder" ] && mount -t tmpfs -o size=1m hours-guard "$folder"
    done
    status=0
    "$@" || status=$?
    touched=$(find /etc/systemd /var/lib/systemd /run/systemd -mindepth 1 2>/dev/null | head -3)
    [ -z "$touched" ] || { echo "GUARD: this machine'\''s $touched written"; exit 99; }
    exit $status' sh \
      env LD_PRELOAD="$faketime_library" FAKETIME="$when" FAKETIME_DONT_FAKE_MONOTONIC=1 \
      dpkg --root="$droot" --force-depends --force-script-chrootless --log=/dev/null "$@" 2>&1) || rc=$?
}
hours="$droot/var/lib/hours"
wants="$droot/etc/systemd/system"
enabled() {
  [ -L "$wants/multi-user.target.wants/hours-onoff.service" ] && [ -L "$wants/sleep.target.wants/hours-sleep.service" ] &&
    [ -L "$wants/timers.target.wants/hours-seen.timer" ]
}
# A root that dpkg installs into is no running computer (an image being
# built): its pair is switched off at once, so that it counts from its
# first boot.
in_root '2026-01-05 08:00:00' -i "$deb"
if [ $rc -eq 0 ] && [ "$(dpkg --root="$droot" -L hours | grep -c '^/usr/bin/')" -eq 4 ] &&
   grep -qx 'hours: the hours of this computer are counted from its first boot, in /var/lib/hours/' <<<"$out" &&
   [ "$(bytes "$hours/HOURS.DAT")" = "$off" ] && [ "$(bytes "$hours/HOURS.BAK")" = "$fresh" ] && enabled; then
  pass "the installation into a root creates a pair switched off and enables the units and the heartbeat"
else
  fail "installation (exit status $rc): $out $(ls -l "$hours" 2>&1)"
fi
[ -z "$(find "$wants" -name 'hours-metrics*')" ] || fail "the installation enabled the metrics units"
cp "$hours/HOURS.DAT" "$work/installed.dat"
cp "$hours/HOURS.BAK" "$work/installed.bak"
in_root '2026-01-05 09:00:00' -i "$deb"
[ $rc -eq 0 ] && cmp -s "$work/installed.dat" "$hours/HOURS.DAT" && cmp -s "$work/installed.bak" "$hours/HOURS.BAK" &&
  ! grep -q 'counting the hours' <<<"$out" && pass "a second installation leaves the pair as it was" ||
  fail "second installation (exit status $rc): $out"
# The administrator enables the metrics units as docs/running.md says (the
# real systemctl, offline in the root, under the same guard), and they have
# written their file beside another package's.
rc=0
out=$(unshare -rm sh -ec '
  for folder in /etc/systemd /var/lib/systemd /run/systemd; do
    [ -d "$folder" ] && mount -t tmpfs -o size=1m hours-guard "$folder"
  done
  systemctl --root="$1" enable hours-metrics.path hours-metrics.timer' sh "$droot" 2>&1) || rc=$?
metrics_links() { find "$wants" -name 'hours-metrics.*' | sed "s#^$droot##" | sort | tr '\n' ' '; }
[ $rc -eq 0 ] && [ "$(metrics_links)" = "/etc/systemd/system/paths.target.wants/hours-metrics.path /etc/systemd/system/timers.target.wants/hours-metrics.timer " ] ||
  fail "systemctl enable of the metrics units in the root (exit status $rc): $out; links: $(metrics_links)"
textfiles="$droot/var/lib/prometheus/node-exporter"
mkdir -p "$textfiles"
printf 'onoff_running{path="/var/lib/hours/"} 1\n# EOF\n' >"$textfiles/hours.prom"
printf '# EOF\n' >"$textfiles/other.prom"
in_root '2026-01-05 09:30:00' -r hours
if [ $rc -eq 0 ] && [ ! -e "$textfiles/hours.prom" ] && [ -e "$textfiles/other.prom" ] && enabled &&
   [ -n "$(metrics_links)" ]; then
  pass "the removal takes away the metrics file and keeps the units' enabled state"
else
  fail "removal (exit status $rc): $out; $(ls "$textfiles"), the metrics units' links: $(metrics_links)"
fi
in_root '2026-01-05 10:00:00' --purge hours
if [ $rc -eq 0 ] && ! enabled && [ ! -e "$droot/usr/bin/onoff" ] && [ -z "$(metrics_links)" ] &&
   [ -z "$(find "$droot" -mindepth 1 -not -path "$droot/var/lib/dpkg*" -not -path "$hours/*" -not -path "$textfiles/other.prom" -not -type d)" ] &&
   cmp -s "$work/installed.dat" "$hours/HOURS.DAT" && cmp -s "$work/installed.bak" "$hours/HOURS.BAK"; then
  pass "the purge takes away the programs, the units and their links (those of the metrics units too), and leaves the hours"
else
  fail "purge (exit status $rc): $out; left: $(find "$droot" -mindepth 1 -not -path "$droot/var/lib/dpkg*" -not -type d)"
fi
# Half a pair, in another case of the letters, is a pair too: never replaced.
rm "$hours/HOURS.DAT"
mv "$hours/HOURS.BAK" "$hours/hours.bak"
in_root '2026-01-05 11:00:00' -i "$deb"
# (HOURS.LCK and HOURS.RUN, the lock file and the heartbeat of the first
# pair, stay beside it.)
[ $rc -eq 0 ] && [ "$(ls "$hours" | grep -vx 'HOURS.LCK\|HOURS.RUN\|HOURS.LOG')" = hours.bak ] &&
  cmp -s "$work/installed.bak" "$hours/hours.bak" && enabled &&
  pass "an installation beside a lone hours.bak creates nothing" || fail "beside hours.bak (exit status $rc): $out $(ls "$hours")"
in_root '2026-01-05 12:00:00' --purge hours
[ $rc -eq 0 ] || fail "second purge (exit status $rc): $out"

# --- the extracted programs on a scratch data folder -------------------------
run '2026-01-05 08:00:00' y "$bin/new_data" "$data"
expect "new_data creates the pair" 0 "Do you want to create the file ${data}HOURS.DAT ? (Y/N) Y"
[ "$(bytes "${data}HOURS.DAT")" = "$fresh" ] || fail "new HOURS.DAT is $(bytes "${data}HOURS.DAT")"
cmp -s "${data}HOURS.DAT" "${data}HOURS.BAK" || fail "HOURS.BAK differs from HOURS.DAT"
save_pair

run '2026-01-05 08:00:00' "" "$bin/onoff" ON "$data"
expect "ON while running only reports" 0 "This computer has been working since 8:00.00 already." \
  "So far I had0.0 hours of work."
unchanged "ON while running"

run '2026-01-05 17:30:00' "" "$bin/onoff" off "$data"
expect "OFF counts the day" 0 "The computer has been working since 8:00.00." \
  "That's actually 9 hours and 30 minutes !" "So far I had9.5 hours of work."
cmp -s "$work/saved.dat" "${data}HOURS.BAK" || fail "OFF: HOURS.BAK is not the previous HOURS.DAT"
[ "$(bytes "${data}HOURS.DAT" | cut -c3-6)" = 6c11 ] || fail "OFF: record is not shut off at 17 h"
save_pair

run '2026-01-05 17:31:00' "" "$bin/onoff" OFF "$data"
expect "a second OFF is refused" 4 'Error in the "HOURS.DAT" file. Please use the tool FIX_DATA !'
unchanged "second OFF"

run '2026-01-06 08:15:00' "" "$bin/onoff" ON "$data"
expect "ON the next day tells the switch-off" 0 "The computer has been turned off at 17:30.00 on 1-5-2026." \
  "So far I had9.5 hours of work."
save_pair

# At boot there is no keyboard: a clock behind the stamp ends the run at once.
start=$(date +%s)
run '2026-01-06 07:00:00' "" "$bin/onoff" OFF "$data"
expect "clock behind the stamp without a keyboard" 255 "Are you sure that the time is: 7:00:00 am 6.1.2026 ?"
[ $(($(date +%s) - start)) -lt 3 ] || fail "the run without a keyboard took $(($(date +%s) - start)) s"
unchanged "clock check without a keyboard"

run '2026-01-06 09:00:00' "" "$bin/onoff"
expect "no parameter" 2 ' Invalid parameters !!!   ( "ON" or "OFF"  &  maybe path to HOURS.DAT )'
run '2026-01-06 09:00:00' "" "$bin/onoff" ON "${data%/}"
expect "a path without its final slash" 2 ' Invalid path for HOURS.DAT !!!  ( correct would be e.g. "C:\TOOLS\START\" )'
unchanged "refused runs"

run '2026-01-06 09:00:00' '\001' "$bin/fix_data" "$data"
expect "fix_data refuses a wrong key" 0 "You are not allowed to edit the data file !!!"
unchanged "fix_data refusal"
access=$(sed -n 's/^HOURS_ACCESS_CHARACTER:[A-Z]*=//p' "$build/CMakeCache.txt")
if [ ${#access} -eq 1 ]; then
  # Enter at seven fields, +1.5 at the working hours, Enter at the question.
  key=${access//\\/\\\\}
  key=${key//%/%%}
  run '2026-01-06 09:00:00' "$key\n\n\n\n\n\n\n+1.5\n\n" "$bin/fix_data" "$data"
  expect "fix_data adds to the total" 0 "Modification of the data file HOURS.DAT."
  # 11 hours is 84 00 00 00 00 30; the stamp stays, HOURS.BAK is not touched.
  [ "$(bytes "${data}HOURS.DAT")" = "$(bytes "$work/saved.dat" | cut -c1-28)840000000030" ] ||
    fail "fix_data: HOURS.DAT is $(bytes "${data}HOURS.DAT")"
  cmp -s "$work/saved.bak" "${data}HOURS.BAK" || fail "fix_data touched HOURS.BAK"
else
  fail "no HOURS_ACCESS_CHARACTER in $build/CMakeCache.txt"
fi

# --- the manual pages ---------------------------------------------------------
for page in "$root"/usr/share/man/man1/*.1.gz; do
  name=$(basename "$page" .gz)
  warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || fail "groff warns on $name: $warnings"
  warnings=$(mandoc -T lint "$page" 2>&1 || true)
  [ -z "$warnings" ] || fail "mandoc lint on $name: $warnings"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man -l on $name: $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
    grep -qx "$section" <<<"$text" || fail "$name has no $section section"
  done
done
pass "manual pages lint clean"

# --- installing from the build folder, and the units ---------------------------
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "cmake --install"; }
for file in bin/onoff bin/fix_data bin/new_data bin/show_data share/man/man1/onoff.1.gz share/man/man1/fix_data.1.gz \
            share/man/man1/new_data.1.gz share/man/man1/show_data.1.gz lib/systemd/system/hours-onoff.service \
            lib/systemd/system/hours-sleep.service lib/systemd/system/hours-metrics.service \
            lib/systemd/system/hours-metrics.path lib/systemd/system/hours-metrics.timer \
            lib/systemd/system/hours-seen.service lib/systemd/system/hours-seen.timer \
            lib/systemd/user/hours-onoff.service lib/systemd/user/hours-seen.service lib/systemd/user/hours-seen.timer; do
  [ -e "$prefix/$file" ] || fail "cmake --install put no $file"
done
# The units name the programs under the prefix of the install that wrote them.
for name in hours-onoff hours-sleep hours-seen hours-metrics; do
  sed "s#$prefix/#/usr/#" "$prefix/lib/systemd/system/$name.service" |
    cmp -s - "$root/usr/lib/systemd/system/$name.service" ||
    fail "the installed $name.service and the packaged one differ beyond the prefix"
done
if command -v systemd-analyze >/dev/null; then
  # Documentation= is checked with man, which finds the pages under the prefix.
  for name in hours-onoff.service hours-sleep.service hours-seen.service hours-seen.timer hours-metrics.service \
              hours-metrics.path hours-metrics.timer; do
    report=$(MANPATH="$prefix/share/man" systemd-analyze verify "$prefix/lib/systemd/system/$name" 2>&1) ||
      report="exit status $? $report"
    [ -z "$report" ] && pass "systemd-analyze verify: $name" || fail "systemd-analyze verify ($name): $report"
  done
  mkdir -m 700 "$work/runtime"
  report=$(XDG_RUNTIME_DIR="$work/runtime" MANPATH="$prefix/share/man" \
           systemd-analyze --user verify "$prefix/lib/systemd/user/hours-onoff.service" \
             "$prefix/lib/systemd/user/hours-seen.service" "$prefix/lib/systemd/user/hours-seen.timer" 2>&1) ||
    report="exit status $? $report"
  [ -z "$report" ] && pass "systemd-analyze verify: user unit" || fail "systemd-analyze verify (user unit): $report"
else
  echo "skipped: systemd-analyze is not installed, the units were not verified"
fi

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package test passed"
