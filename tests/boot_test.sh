#!/bin/bash
# The package in real boots, from the build folder given as $1: builds the
# package with CPack, a throwaway Debian root with mmdebstrap from this
# machine's own apt sources, installs the package there with dpkg and nothing
# more, and boots the root with systemd-nspawn again and again, halting it
# with SIGTERM. Checked from the hours files and the root's journal after
# every boot and halt:
#
#   0  the installation made a running pair and enabled both units; the
#      first boot's ON finds it running, the halt counts
#   1, 2  a boot records the switch-on, the halt the switch-off with the hours
#   3  a suspend: OFF before the sleep, ON after the wake, the sleep not counted
#   4  a suspend while the record is marked off (the boot's ON failed): OFF's
#      exit status 4, and nothing recorded at the wake
#   5  a boot with the clock behind the stamp: exit status 255 at once
#   6  on the running root: a removal records the switch-off and takes the
#      metrics file of the units enabled by hand, an installation the
#      switch-on (none while policy-rc.d forbids it), a purge the switch-off
#      and every unit's links, an installation into an empty folder a new pair
#
# and between them upgrades the installed package with the same and a newer
# one, and at the end purges it. The root is made once per run and removed at
# the end.
#
# The services run onoff as root inside the container: nspawn drops
# CAP_SYS_TIME, and so does --drop-capability, so nothing there can set this
# machine's clock. dpkg runs in the root under systemd-nspawn too (its postinst
# may run new_data). The root's suspend runs /bin/true (a drop-in), and its
# /sys is read-only: nothing there can suspend this machine. No systemctl here
# talks to this machine's service manager: only the root's own, inside the
# container or offline in a chroot. Exits 77 (skipped) when not root or when
# the package mirror cannot be reached.
set -euo pipefail

build=$(cd "${1:?usage: boot_test.sh BUILD_DIR}" && pwd)
started=$SECONDS
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
need() { command -v "$1" >/dev/null || { echo "FAIL: $1 is not installed ($2)" >&2; exit 1; }; }
[ "$(id -u)" = 0 ] || { echo "SKIP: booting a root with systemd-nspawn needs root"; exit 77; }
need cpack "cmake"
need dpkg-deb "dpkg"
need mmdebstrap "mmdebstrap"
need systemd-nspawn "systemd-container"
need journalctl "systemd"
need python3 "python3"

work=$(mktemp -d)
root="$work/root"
nspawn_pid=
cleanup() {
  if [ -n "$nspawn_pid" ]; then kill -KILL "$nspawn_pid" 2>/dev/null || true; wait "$nspawn_pid" 2>/dev/null || true; fi
  # The container's mounts live in its own mount namespace; --one-file-system
  # still keeps rm out of anything mounted below the root.
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

# --- the throwaway root ----------------------------------------------------
# minbase and only what a boot needs.
. "$(dirname "$0")/debian_root.sh"
before=$SECONDS
debian_root "$root" "$work/mmdebstrap.log" --include=systemd,systemd-sysv,dbus
echo "mmdebstrap (minbase, systemd, systemd-sysv, dbus): $((SECONDS - before)) s"

# A neutral host name (the journal excerpt in the README is taken from here),
# one machine id for every boot, and a persistent journal (Debian's systemd
# makes /var/log/journal when it is installed; the test does not rely on it).
echo pc >"$root/etc/hostname"
tr -d '-' </proc/sys/kernel/random/uuid >"$root/etc/machine-id"
mkdir -p "$root/var/log/journal" "$root/var/lib/hours-test"
journal="$root/var/log/journal"
test_dir="$root/var/lib/hours-test"
units="$root/etc/systemd/system"

# The root never sleeps. Its suspend runs /bin/true; before it, the hours files
# as they are while "asleep" are kept for the checks, and a pause of 2 s lies
# between the switch-off and the switch-on that the count must leave out.
mkdir -p "$units/systemd-suspend.service.d"
cat >"$units/systemd-suspend.service.d/hours-test.conf" <<'EOF'
[Service]
ExecStartPre=/bin/sh -c 'cd /var/lib/hours; cp HOURS.DAT ../hours-test/asleep.dat; cp HOURS.BAK ../hours-test/asleep.bak 2>/dev/null; sleep 2'
ExecStart=
ExecStart=/bin/true
EOF
for unit in systemd-hibernate.service systemd-hybrid-sleep.service systemd-suspend-then-hibernate.service; do
  ln -s /dev/null "$units/$unit"
done
# The test's own unit: after the boot's ON, it runs the step of this boot
# (/var/lib/hours-test/step) and then marks the boot as ready.
cat >"$units/hours-test.service" <<'EOF'
[Unit]
Description=Hours test: this boot's step, then the ready mark
After=hours-onoff.service

[Service]
Type=oneshot
ExecStart=/bin/sh /var/lib/hours-test/step
ExecStart=/bin/touch /var/lib/hours-test/ready
StandardOutput=journal

[Install]
WantedBy=multi-user.target
EOF
chroot "$root" systemctl enable hours-test.service >/dev/null 2>&1 || { echo "FAIL: enabling the test unit" >&2; exit 1; }

# Steps a boot can take: 2 s of work, so that a halt has hours to add (a boot
# takes less than a second); a suspend through suspend.target (logind is not
# needed), then the wait until the wake's ON has finished.
step_none=''
step_work='sleep 2'
step_suspend='sleep 2
systemctl start suspend.target
while :; do
  case $(systemctl show -P ActiveState hours-sleep.service) in inactive|failed) break ;; esac
  sleep 0.2
done
sleep 2'

# --- the package in the root -------------------------------------------------
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; echo "FAIL: cpack -G DEB" >&2; exit 1; }
debs=("$work"/pkg/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: cpack made no single .deb: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
cp "$deb" "$root/var/lib/hours-test/hours.deb"
# dpkg in the root without booting it: systemd-nspawn (no CAP_SYS_TIME), not
# chroot, since a postinst may run new_data.
in_root() {
  systemd-nspawn -D "$root" --quiet --register=no --keep-unit --pipe --private-network \
    --drop-capability=CAP_SYS_TIME --timezone=off "$@"
}
in_root dpkg -i /var/lib/hours-test/hours.deb >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log" >&2; echo "FAIL: dpkg -i in the root" >&2; exit 1; }
pass "hours $version installed in the root"
# Installed into a root that is not booted (as an image is made): the count
# begins at the first boot.
grep -qx 'hours: the hours of this computer are counted from its first boot, in /var/lib/hours/' "$work/dpkg.log" ||
  fail "the installation did not say when it counts from: $(cat "$work/dpkg.log")"

# --- records -------------------------------------------------------------------
# The 20-byte record: Status, the stamp, the total (a six-byte real). The
# container's clock is UTC (the root has no time zone data).
cat >"$work/record.py" <<'EOF'
import datetime, struct, sys

def read(name):
    data = open(name, 'rb').read()
    assert len(data) == 20, f'{name}: {len(data)} bytes'
    status = data[1:1 + data[0]].decode('latin-1')
    hour, minute, second, day, month, year = struct.unpack('<6h', data[2:14])
    stamp = datetime.datetime(year, month, day, hour, minute, second, tzinfo=datetime.timezone.utc)
    exponent, fraction = data[14], int.from_bytes(data[15:20], 'little')
    total = 0.0 if exponent == 0 else (1 + (fraction & (2**39 - 1)) / 2**39) * 2.0**(exponent - 129)
    return status, stamp, -total if fraction >> 39 else total

def now():
    return datetime.datetime.now(datetime.timezone.utc)

command, args = sys.argv[1], sys.argv[2:]
if command == 'show':      # FILE: status, stamp, total
    status, stamp, total = read(args[0])
    print(status, stamp.strftime('%Y-%m-%d %H:%M:%S'), f'{total:.6f}')
elif command == 'is':      # FILE STATUS: that status, stamped within two minutes of now
    status, stamp, _ = read(args[0])
    sys.exit(0 if status == args[1] and abs((now() - stamp).total_seconds()) < 120 else 1)
elif command == 'adds':    # BEFORE AFTER: AFTER's total is BEFORE's plus the hours between their stamps
    (_, start, before), (_, end, after) = read(args[0]), read(args[1])
    hours = (end - start).total_seconds() / 3600
    sys.exit(0 if hours >= 0 and abs(after - before - hours) < 1e-6 else 1)
elif command == 'total':   # FILE
    print(f'{read(args[0])[2]:.9f}')
elif command == 'seconds': # FROM TO: the seconds from FROM's stamp to TO's
    print(int((read(args[1])[1] - read(args[0])[1]).total_seconds()))
elif command == 'damage':  # FILE: the Status "x", which no run mends
    data = bytearray(open(args[0], 'rb').read())
    data[0:2] = b'\x01x'
    open(args[0], 'wb').write(data)
elif command == 'ahead':   # FILE: marked running, stamped a day ahead of the clock, the total kept
    data = bytearray(open(args[0], 'rb').read())
    t = now() + datetime.timedelta(days=1)
    data[0:2] = b'\x01a'
    data[2:14] = struct.pack('<6h', t.hour, t.minute, t.second, t.day, t.month, t.year)
    open(args[0], 'wb').write(data)
EOF
record() { python3 "$work/record.py" "$@"; }
dat="$root/var/lib/hours/HOURS.DAT"
bak="$root/var/lib/hours/HOURS.BAK"
show() { echo "$(record show "$1")"; }

# --- a boot --------------------------------------------------------------------
# boot NAME STEP: boots the root, runs STEP in it after the boot's ON, keeps
# the pair as it is then ($work/NAME.up.dat and .bak, where they exist), halts
# the root with SIGTERM to nspawn and keeps the journal of the boot, unit by
# unit, in $work/NAME.UNIT.
boots=0
boot() {
  local name=$1 boot_start=$SECONDS
  printf '%s\n' "$2" >"$test_dir/step"
  rm -f "$test_dir/ready" "$test_dir/asleep.dat" "$test_dir/asleep.bak"
  systemd-nspawn -b -D "$root" --machine="hours-boot-$$" --quiet --register=no --keep-unit --private-network \
    --drop-capability=CAP_SYS_TIME --link-journal=no --timezone=off --console=read-only \
    >"$work/$name.console" 2>&1 &
  nspawn_pid=$!
  local waited=0
  until [ -e "$test_dir/ready" ]; do
    if ! kill -0 "$nspawn_pid" 2>/dev/null || [ $waited -ge 600 ]; then
      cat "$work/$name.console" >&2
      echo "FAIL: boot $name: no ready mark after $((waited / 5)) s" >&2
      exit 1
    fi
    sleep 0.2
    waited=$((waited + 1))
  done
  rm -f "$work/$name.up.dat" "$work/$name.up.bak"
  [ -e "$dat" ] && cp "$dat" "$work/$name.up.dat"
  [ -e "$bak" ] && cp "$bak" "$work/$name.up.bak"
  kill -TERM "$nspawn_pid"
  waited=0
  while kill -0 "$nspawn_pid" 2>/dev/null; do
    [ $waited -lt 300 ] || { cat "$work/$name.console" >&2; echo "FAIL: boot $name: no halt within 60 s" >&2; exit 1; }
    sleep 0.2
    waited=$((waited + 1))
  done
  local status=0
  wait "$nspawn_pid" || status=$?
  nspawn_pid=
  [ $status -eq 0 ] || fail "boot $name: systemd-nspawn ended with status $status"
  boots=$((boots + 1))
  [ "$(journalctl -D "$journal" --list-boots --no-pager | tail -n +2 | wc -l)" -eq $boots ] ||
    fail "boot $name: the journal does not hold $boots boots"
  for unit in hours-onoff.service hours-sleep.service hours-test.service systemd-suspend.service; do
    { journalctl -D "$journal" -b -0 -a -o cat --no-pager -u "$unit" || true; } | tr -d '\r\a' >"$work/$name.$unit"
  done
  echo "boot $name: up and halted in $((SECONDS - boot_start)) s"
}
# in_journal NAME UNIT TEXT...: every TEXT is a line, or part of one, that UNIT wrote in boot NAME
in_journal() {
  local name=$1 unit=$2 text
  shift 2
  for text in "$@"; do
    grep -qF -- "$text" "$work/$name.$unit" || fail "boot $name: no '$text' from $unit in the journal"
  done
}
# not_in_journal NAME UNIT TEXT
not_in_journal() { grep -qF -- "$3" "$work/$1.$2" && fail "boot $1: '$3' from $2 in the journal" || true; }
same() { cmp -s "$1" "$2" || fail "$3: $(basename "$1") and $(basename "$2") differ"; }

# --- 0: the installation alone, then the first boot ---------------------------
# The installation made the pair, switched off at once (the root is no
# running computer: an image's clones count from their first boot), and
# enabled the units; nothing else was typed.
cp "$dat" "$work/installed.dat"
if record is "$work/installed.dat" l && record is "$bak" a && record adds "$bak" "$work/installed.dat"; then
  pass "the installation made a record switched off: $(show "$work/installed.dat")"
else
  fail "the installation's record: $(show "$work/installed.dat"), before it $(show "$bak")"
fi
state=$(chroot "$root" systemctl is-enabled hours-onoff.service hours-sleep.service hours-seen.timer 2>&1 | tr '\n' ' ') || true
[ "$state" = "enabled enabled enabled " ] &&
  pass "the installation enabled hours-onoff.service, hours-sleep.service and hours-seen.timer" ||
  fail "after the installation the units are '$state'"
boot first 'systemctl show -P ActiveState hours-sleep.service >/var/lib/hours-test/sleep-state
grep ^CapBnd: /proc/1/status >/var/lib/hours-test/capabilities
sleep 2'
[ "$(cat "$test_dir/sleep-state")" = inactive ] && pass "the first boot starts no sleep's switch-off" ||
  fail "hours-sleep.service is $(cat "$test_dir/sleep-state") at the first boot"
# CAP_SYS_TIME is capability 25: not in the bounding set of the container.
[ $(( 0x$(awk '{ print $2 }' "$test_dir/capabilities") >> 25 & 1 )) -eq 0 ] && pass "the container cannot set the clock" ||
  fail "the container's bounding set holds CAP_SYS_TIME: $(cat "$test_dir/capabilities")"
in_journal first hours-onoff.service "The computer has been turned off at" "So far I had0.0 hours of work."
in_journal first hours-onoff.service "The computer has been working since" "So far I had"
not_in_journal first hours-onoff.service "already."
if record is "$work/first.up.dat" a && [ "$(record total "$work/first.up.dat")" = "$(record total "$work/installed.dat")" ]; then
  pass "first boot: the switch-on is recorded at the boot, the time on the shelf not counted: $(show "$work/first.up.dat")"
else
  fail "first boot: at the boot $(show "$work/first.up.dat"), installed $(show "$work/installed.dat")"
fi
same "$work/first.up.dat" "$bak" "first boot: the halt's OFF keeps the record before it"
if record is "$dat" l && record adds "$bak" "$dat" && [ "$(record seconds "$bak" "$dat")" -ge 2 ]; then
  pass "first boot: the halt records the switch-off with the hours since the boot: $(show "$dat")"
else
  fail "first boot: after the halt $(show "$dat"), before it $(show "$bak")"
fi

# --- 1, 2: boots after a switch-off ---------------------------------------------
for cycle in 1 2; do
  cp "$dat" "$work/off.dat"
  boot "cycle$cycle" "$step_work"
  up="$work/cycle$cycle.up.dat"
  same "$work/off.dat" "$work/cycle$cycle.up.bak" "cycle $cycle: the boot's ON keeps the switch-off"
  if record is "$up" a && [ "$(record total "$up")" = "$(record total "$work/off.dat")" ]; then
    pass "cycle $cycle: the boot records the switch-on: $(show "$up")"
  else
    fail "cycle $cycle: after the boot $(show "$up"), before it $(show "$work/off.dat")"
  fi
  same "$up" "$bak" "cycle $cycle: the halt's OFF keeps the switch-on"
  if record is "$dat" l && record adds "$up" "$dat" && [ "$(record seconds "$up" "$dat")" -ge 2 ] &&
     python3 -c "import sys; sys.exit(not $(record total "$dat") > $(record total "$work/off.dat"))"; then
    pass "cycle $cycle: the halt adds the hours since the boot: $(show "$dat")"
  else
    fail "cycle $cycle: after the halt $(show "$dat"), after the boot $(show "$up")"
  fi
  in_journal "cycle$cycle" hours-onoff.service "The computer has been turned off at" \
    "The computer has been working since" "So far I had"
  [ "$(grep -c '^So far I had' "$work/cycle$cycle.hours-onoff.service")" -eq 2 ] ||
    fail "cycle $cycle: not two 'So far I had' lines in the journal"
done

# --- 3: a suspend and the wake ---------------------------------------------------
cp "$dat" "$work/off.dat"
boot sleep "$step_suspend"
asleep="$test_dir/asleep.dat"
if [ -e "$asleep" ] && [ -e "$test_dir/asleep.bak" ]; then
  up="$work/sleep.up.dat"
  # Asleep, HOURS.BAK is the boot's switch-on; after the wake, the sleep's switch-off.
  on="$test_dir/asleep.bak"
  record is "$on" a && [ "$(record total "$on")" = "$(record total "$work/off.dat")" ] ||
    fail "sleep: the boot's ON $(show "$on"), before the boot $(show "$work/off.dat")"
  record is "$asleep" l && record adds "$on" "$asleep" && [ "$(record seconds "$on" "$asleep")" -ge 2 ] && pass "sleep: OFF before the sleep adds the hours since the boot: $(show "$asleep")" ||
    fail "sleep: asleep $(show "$asleep"), the boot's ON $(show "$on")"
  same "$asleep" "$work/sleep.up.bak" "sleep: the wake's ON keeps the sleep's switch-off"
  if record is "$up" a && [ "$(record total "$up")" = "$(record total "$asleep")" ] &&
     [ "$(record seconds "$asleep" "$up")" -ge 2 ]; then
    pass "sleep: ON after the wake, the $(record seconds "$asleep" "$up") s asleep not counted: $(show "$up")"
  else
    fail "sleep: after the wake $(show "$up"), asleep $(show "$asleep")"
  fi
  same "$up" "$bak" "sleep: the halt's OFF keeps the wake's switch-on"
  record is "$dat" l && record adds "$up" "$dat" && [ "$(record seconds "$up" "$dat")" -ge 2 ] && pass "sleep: the halt adds the hours since the wake" ||
    fail "sleep: after the halt $(show "$dat"), after the wake $(show "$up")"
else
  fail "sleep: the suspend did not run"
fi
# OFF then ON from the sleep unit, in that order, and the real sleep never ran.
{ grep -E '^(The computer has been working since|The computer has been turned off at)' "$work/sleep.hours-sleep.service" || true; } |
  cut -c1-35 >"$work/sleep.order"
[ "$(tr '\n' '|' <"$work/sleep.order")" = "The computer has been working since|The computer has been turned off at|" ] &&
  pass "sleep: hours-sleep.service ran OFF, then ON" || fail "sleep: hours-sleep.service said: $(tr '\n' '|' <"$work/sleep.order")"
in_journal sleep systemd-suspend.service "systemd-suspend.service: Deactivated successfully."
not_in_journal sleep systemd-suspend.service "Entering sleep state"
in_journal sleep hours-onoff.service "The computer has been turned off at" "The computer has been working since"

# --- 4: a suspend while the record is marked off ------------------------------
# A damaged Status ("x") keeps the boot's ON from recording (exit status 3),
# and no run mends it by itself. The sleep's OFF refuses it too, and so the
# wake runs no ON.
cp "$dat" "$work/kept-off.dat"
record damage "$dat"
cp "$dat" "$work/off.dat"
mv "$bak" "$work/off.bak"
failed_before=$failures
boot sleep_off "$step_suspend"
in_journal sleep_off hours-onoff.service 'Error in the "HOURS.DAT" file. Please use the tool FIX_DATA !' \
  "status=3/NOTIMPLEMENTED"
in_journal sleep_off hours-sleep.service 'Error in the "HOURS.DAT" file. Please use the tool FIX_DATA !' \
  "status=4/NOPERMISSION"
not_in_journal sleep_off hours-sleep.service "The computer has been turned off at"
not_in_journal sleep_off hours-sleep.service "Stopping hours-sleep.service"
not_in_journal sleep_off hours-onoff.service "The computer has been working since"
same "$work/off.dat" "$work/sleep_off.up.dat" "sleep while off"
same "$work/off.dat" "$dat" "sleep while off"
[ -e "$test_dir/asleep.dat" ] && same "$work/off.dat" "$test_dir/asleep.dat" "sleep while off, asleep" ||
  fail "sleep while off: the suspend did not run"
[ ! -e "$bak" ] && [ ! -e "$work/sleep_off.up.bak" ] || fail "sleep while off: a HOURS.BAK appeared"
[ $failures -eq $failed_before ] && pass "sleep while off: OFF's exit status 4, nothing recorded at the sleep or the wake"
mv "$work/off.bak" "$bak"
cp "$work/kept-off.dat" "$dat"

# --- 5: the clock behind the stamp -----------------------------------------------
cp "$dat" "$work/sane.dat"
cp "$bak" "$work/sane.bak"
record ahead "$dat"
cp "$dat" "$work/ahead.dat"
cp "$bak" "$work/ahead.bak"
boot ahead "$step_none"
in_journal ahead hours-onoff.service "Are you sure that the time is:" "status=255/EXCEPTION"
not_in_journal ahead hours-onoff.service "The computer has been working since"
for file in "$work/ahead.up.dat" "$dat"; do same "$work/ahead.dat" "$file" "clock behind"; done
for file in "$work/ahead.up.bak" "$bak"; do same "$work/ahead.bak" "$file" "clock behind"; done
# From the start of the unit to the exit of onoff, by the journal's monotonic clock.
seconds=$(journalctl -D "$journal" -b -0 -o json --no-pager -u hours-onoff.service | python3 -c '
import json, sys
lines = [json.loads(line) for line in sys.stdin]
start = next(int(l["__MONOTONIC_TIMESTAMP"]) for l in lines if l.get("MESSAGE", "").startswith("Starting "))
end = next(int(l["__MONOTONIC_TIMESTAMP"]) for l in lines if "Main process exited" in str(l.get("MESSAGE", "")))
print(f"{(end - start) / 1e6:.2f}")')
python3 -c "import sys; sys.exit(not $seconds < 2.5)" && pass "clock behind: exit status 255 after $seconds s, the pair untouched" ||
  fail "clock behind: onoff took $seconds s"

# --- upgrades, offline -------------------------------------------------------------
cp "$dat" "$work/kept.dat"
cp "$bak" "$work/kept.bak"
failed_before=$failures
kept() { # WHAT: the unit still enabled and the pair as kept
  local state
  state=$(chroot "$root" systemctl is-enabled hours-onoff.service hours-sleep.service 2>&1 | tr '\n' ' ') || true
  [ "$state" = "enabled enabled " ] || fail "$1: the units are '$state'"
  cmp -s "$work/kept.dat" "$dat" && cmp -s "$work/kept.bak" "$bak" || fail "$1: the hours files changed"
  [ "$(ls "$root/var/lib/hours" | grep -v '^HOURS.LCK$')" = "$(printf 'HOURS.BAK\nHOURS.DAT\nHOURS.LOG\nHOURS.RUN')" ] ||
    fail "$1: /var/lib/hours holds $(ls "$root/var/lib/hours")"
}
in_root dpkg -i /var/lib/hours-test/hours.deb >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "reinstalling $version"; }
kept "reinstalling $version"
# The same package with a higher version.
newer="$version+1"
dpkg --compare-versions "$newer" gt "$version" || fail "$newer is not above $version"
dpkg-deb -R "$deb" "$work/newer"
sed -i "s/^Version: .*/Version: $newer/" "$work/newer/DEBIAN/control"
dpkg-deb --root-owner-group -b "$work/newer" "$test_dir/hours-newer.deb" >/dev/null
in_root dpkg -i /var/lib/hours-test/hours-newer.deb >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "upgrading to $newer"; }
[ "$(chroot "$root" dpkg-query -W -f='${Version}' hours)" = "$newer" ] || fail "the upgrade did not install $newer"
kept "upgrading to $newer"
[ $failures -eq $failed_before ] && pass "upgrades to $version and $newer keep the units enabled and the hours files"

# --- 6: removal and installation on the running machine ---------------------------
# In the booted root: the metrics units enabled by hand and their file
# written, a removal (its stop records the switch-off, and the metrics file
# goes), an installation that policy-rc.d forbids to start anything (the pair
# untouched), one that starts the unit (the switch-on), a purge (the
# switch-off again, the pair kept, the links of every unit gone), and an
# installation into a folder without a pair (a new pair, the unit started).
cp "$work/sane.dat" "$dat"
cp "$work/sane.bak" "$bak"
step_live='d=/var/lib/hours t=/var/lib/hours-test m=/var/lib/prometheus/node-exporter
snap() { cp $d/HOURS.DAT $t/$1.dat; cp $d/HOURS.BAK $t/$1.bak; systemctl is-active hours-onoff.service >$t/$1.state || true; }
mkdir -p $m; systemctl enable --now hours-metrics.path hours-metrics.timer >$t/metrics.log 2>&1
systemctl start hours-metrics.service >>$t/metrics.log 2>&1; ls $m >$t/metrics.written
dpkg -r hours >$t/remove.log 2>&1; snap removed; ls $m >$t/metrics.removed
printf "#!/bin/sh\nexit 101\n" >/usr/sbin/policy-rc.d; chmod +x /usr/sbin/policy-rc.d
dpkg -i $t/hours-newer.deb >$t/policy.log 2>&1; snap policy
rm /usr/sbin/policy-rc.d
dpkg -i $t/hours-newer.deb >$t/start.log 2>&1; snap started
dpkg --purge hours >$t/purge.log 2>&1; snap purged
find /etc/systemd/system -name hours-onoff.service -o -name hours-sleep.service -o -name "hours-metrics.*" >$t/purged.links
mkdir -p $t/moved; mv $d/HOURS.DAT $d/HOURS.BAK $t/moved/
dpkg -i $t/hours-newer.deb >$t/fresh.log 2>&1
systemctl is-active hours-onoff.service >$t/fresh.state || true
systemctl is-enabled hours-onoff.service hours-sleep.service >$t/fresh.enabled || true
sleep 2'
failed_before=$failures
boot live "$step_live"
t=$test_dir
for name in remove policy start purge fresh; do [ -s "$t/$name.log" ] && sed "s/^/  $name | /" "$t/$name.log"; done
# The metrics units, enabled by hand, wrote their file; the removal took it away.
[ "$(cat "$t/metrics.written")" = hours.prom ] && [ ! -s "$t/metrics.removed" ] ||
  fail "metrics: written '$(cat "$t/metrics.written")', left by the removal '$(cat "$t/metrics.removed")': $(cat "$t/metrics.log")"
record is "$t/removed.dat" l && record is "$t/removed.bak" a && record adds "$t/removed.bak" "$t/removed.dat" &&
  [ "$(cat "$t/removed.state")" = inactive ] || fail "removal: $(show "$t/removed.dat"), the unit $(cat "$t/removed.state")"
same "$t/removed.dat" "$t/policy.dat" "installation under policy-rc.d"
[ "$(cat "$t/policy.state")" = inactive ] || fail "policy-rc.d's 101 did not keep the unit from starting: $(cat "$t/policy.state")"
record is "$t/started.dat" a && same "$t/removed.dat" "$t/started.bak" "installation: the switch-on" &&
  [ "$(cat "$t/started.state")" = active ] || fail "installation: $(show "$t/started.dat"), the unit $(cat "$t/started.state")"
record is "$t/purged.dat" l && same "$t/started.dat" "$t/purged.bak" "purge: the switch-off" &&
  [ "$(cat "$t/purged.state")" = inactive ] || fail "purge: $(show "$t/purged.dat"), the unit $(cat "$t/purged.state")"
[ ! -s "$t/purged.links" ] || fail "the purge left $(cat "$t/purged.links")"
grep -qx 'hours: counting the hours of this computer from now on, in /var/lib/hours/' "$t/fresh.log" ||
  fail "the installation into an empty folder did not say that it counts"
record is "$work/live.up.dat" a && same "$work/live.up.dat" "$work/live.up.bak" "installation into an empty folder" &&
  [ "$(cat "$t/fresh.state")" = active ] && [ "$(tr '\n' ' ' <"$t/fresh.enabled")" = "enabled enabled " ] ||
  fail "installation into an empty folder: $(show "$work/live.up.dat"), the unit $(cat "$t/fresh.state"), $(cat "$t/fresh.enabled")"
in_journal live hours-onoff.service "The computer has been turned off at"
[ "$(grep -c '^The computer has been working since' "$work/live.hours-onoff.service")" -eq 3 ] ||
  fail "live: not three switch-offs (removal, purge, halt) in the journal"
record is "$dat" l && record adds "$work/live.up.dat" "$dat" || fail "live: the halt $(show "$dat")"
[ $failures -eq $failed_before ] && pass "on the running machine: removal records the switch-off, installation the switch-on (none under policy-rc.d's 101), purge the switch-off and keeps the pair, installation into an empty folder starts a new pair"

# --- the purge, offline ---------------------------------------------------------------
cp "$dat" "$work/kept.dat"
cp "$bak" "$work/kept.bak"
in_root dpkg --purge hours >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg --purge hours"; }
for file in usr/bin/onoff usr/bin/fix_data usr/bin/new_data usr/lib/systemd/system/hours-onoff.service \
            usr/lib/systemd/system/hours-sleep.service usr/lib/systemd/user/hours-onoff.service; do
  [ ! -e "$root/$file" ] || fail "the purge left /$file"
done
links=$(find "$units" -name 'hours-onoff.service' -o -name 'hours-sleep.service' | sed "s#^$root##")
[ -z "$links" ] || fail "the purge left the links $links"
chroot "$root" dpkg-query -W hours >/dev/null 2>&1 && fail "hours is still known to dpkg after the purge"
cmp -s "$work/kept.dat" "$dat" && cmp -s "$work/kept.bak" "$bak" &&
  pass "dpkg --purge removes the programs, the units and their links; /var/lib/hours/ stays as it was" ||
  fail "the purge changed /var/lib/hours/"

# HOURS_BOOT_JOURNAL=FILE keeps what "journalctl -u hours-onoff -u hours-sleep"
# shows of all the boots, and FILE.all what it shows with -a (bells and
# carriage returns dropped): the README's excerpts come from there.
if [ -n "${HOURS_BOOT_JOURNAL:-}" ]; then
  journalctl -D "$journal" --no-pager -u hours-onoff.service -u hours-sleep.service >"$HOURS_BOOT_JOURNAL" || true
  journalctl -D "$journal" --no-pager -a -u hours-onoff.service -u hours-sleep.service | tr -d '\r\a' >"$HOURS_BOOT_JOURNAL.all" || true
fi

echo "whole test: $((SECONDS - started)) s"
if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "boot test passed"
