#!/usr/bin/env python3
"""The package on a real kernel: a virtual machine (QEMU, the processor
emulated) boots a Debian guest with the package installed and set up as the
README tells a user, and is switched off, put to sleep, hibernated, booted
with its clock behind, left with a save cut at each telling step, cut from
its power and crashed. Every step is checked in the bytes of the pair
(HOURS.DAT, HOURS.BAK, HOURS.NEW, HOURS.RUN) and in the guest's journal.

  install    dpkg -i in the root before it ever booted, as an image builder
             does (a boot whose first process is vm-install, no service
             manager, the clock 3 hours back): the pair made switched off
  first      its first boot counts from the boot: the removal with apt-get
             purge records the switch-off with the hours since the boot,
             not the 3 hours on the shelf
  set-up     the package installed again with apt in the running guest (the
             pair removed first); where the package has not made the pair
             and enabled the services itself, the README's steps at the
             guest's terminal (new_data answering Y, systemctl enable --now
             hours-onoff.service)
  power      QMP system_powerdown: the orderly shut-down records the
             switch-off with the hours since the switch-on, QEMU ends by itself
  boot       the next boot records the switch-on and reports when the
             computer was turned off; what hours-onoff.service costs the boot
  suspend    systemctl suspend (S3): the switch-off is on the disk while the
             guest sleeps, QMP system_wakeup after a measured wait, then the
             switch-on; the time asleep is not counted
  hibernate  systemctl hibernate to the swap disk ends QEMU; the switch-off is
             on the disk; a new QEMU process resumes the guest (the same
             boot), then the switch-on; the time away is not counted
  clock      a boot with the RTC a day behind the stamp: onoff ends with 255
             at once, the clock question in the journal, the pair untouched;
             then at the terminal root answers N and types the date and time:
             the guest's clock is set, the record takes the time, the next
             shut-down counts from it; a normal user on a pair of their own:
             "The system clock could not be set !" and nothing lost
  states     states of the design's table written into the guest's disk
             while it is off (debugfs -w), each followed by a boot: the boot's
             onoff ON mends it with the line of its mend and records the
             switch-on (or the switch-off nobody recorded first), no HOURS.NEW
             is left, the power button records the switch-off; a pair with no
             whole record fails the unit, which is not tried again
  cuts       while the guest switches and edits its pair in a loop, QEMU is
             killed (SIGKILL, by its pid) at a random moment, every second
             time on a disk slowed by QEMU's I/O throttling; the disk, read
             offline, holds the pair in one of the save's states and every
             run the loop logged as done; the next boot mends it by itself
             and counts on
  sync       (a second guest, a copy of the disk after the set-up, at the
             same time as the steps above) a boot with the RTC a day behind,
             then the clock set at the terminal as a time synchronisation
             would: hours-onoff.service's next try records the switch-on
             with no person
  crash      that guest's QEMU killed minutes later, after several
             heartbeats, and booted with the RTC hours later: the session is
             counted up to the last heartbeat, not to the boot; the journal
             says when the computer was last seen; show_data counts the
             switch-off nobody recorded
  history    (a third guest, another copy, beside them) days of switches by
             its clock, the RTC moved a day and more ahead at each boot: a
             boot, a sleep, a heartbeat and a crash on the first day, the
             switch-off nobody recorded found by the next day's boot and a
             power button, no computer on the third day, a boot on the
             fourth: show_data --history there tells every switch made, each
             session at the moments the pair was stamped, the sleep and the
             switch-off not recorded as such, the day between empty, and the
             days add up to the total of HOURS.DAT; another user's HOURS.LOG
             in a folder that anyone may write to is refused unread

The guest's disk is read offline from a copy (e2fsck replays its journal,
debugfs reads the files), or in the running guest through its terminal.

HOURS_VM_CUTS: the number of power cuts (3); HOURS_VM_SEED: the seed of their
moments and of the crash's (a new one each run, printed). Exits 77 (skipped)
when not root, when the package mirror cannot be reached or when QEMU cannot
start.

Usage: vm_test.py BUILD_DIR
"""

import datetime
import json
import os
import random
import re
import signal
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vmlib as V  # noqa: E402

DATA = "/var/lib/hours/"
CUT_LOG = "/var/lib/hours-cut.log"
WORKER = "worker"
WORKER_DATA = "/home/%s/hours/" % WORKER
SLOW_DISK_WRITES = 20  # a second, on the slow disk of every second power cut
ASLEEP = 8  # seconds the test leaves the guest asleep, or hibernated, before waking it
SHELF = 3 * 3600  # seconds between the installation into the root and its first boot
HEARTBEATS = 3  # heartbeats of the crashed session before its QEMU is killed
HISTORY_AHEAD = 2  # days the history guest's first boot is ahead of this machine's clock
CRASH_AWAY = 3 * 3600  # seconds the crashed guest's clock is ahead at its next boot
# The heartbeat's precision: its minute, the timer's accuracy (1 s), the run
# and the disk under TCG, and the terminal's round trip to read the clock.
SEEN_SLACK = 60 + 15
UTC = datetime.timezone.utc
INSTALL = "/usr/local/sbin/vm-install"


def rtc_at(moment):
    return "base=" + moment.strftime("%Y-%m-%dT%H:%M:%S")


class Test:
    def __init__(self, build, work):
        self.build, self.work = build, work
        self.failures = []
        self.figures = []
        self.guests = []
        self.boot_seconds = []

    # -- results

    def ok(self, text):
        V.log("ok: " + text)

    def fail(self, text):
        V.log("FAIL: " + text)
        self.failures.append(text)

    def check(self, condition, text, why=""):
        if condition:
            self.ok(text)
        else:
            self.fail(text + (": " + why if why else ""))
        return condition

    def figure(self, text):
        V.log("figure: " + text)
        self.figures.append(text)

    # -- guests

    def guest(self, name, rtc="base=utc", image=None, swap=None, init=None):
        g = V.Guest(self.work, name, image or self.image, self.kernel, self.initrd, swap or self.swap, rtc=rtc,
                    init=init)
        self.guests.append(g)
        return g.start(first=len(self.guests) == 1)

    def boot(self, name, rtc="base=utc", image=None, swap=None):
        """Boots the guest to root's shell, and waits for the end of its
        start-up (degraded counts: a failed unit is for the steps to judge)."""
        g = self.guest(name, rtc, image, swap)
        g.wait_login()
        g.run("systemctl is-system-running --wait", 300)
        seconds = time.monotonic() - g.started
        self.boot_seconds.append(seconds)
        V.log("%s: booted in %.0f s (QEMU pid %d)" % (name, seconds, g.pid()))
        return g

    def power_down(self, g):
        """QMP system_powerdown: the guest's own orderly shut-down, to the end
        of QEMU. Returns the pair as the disk holds it then."""
        start = time.monotonic()
        g.command_qmp("system_powerdown")
        status = g.wait_exit(300)
        if status is None:
            raise V.Failure("%s: QEMU still runs 300 s after system_powerdown" % g.name)
        self.check(status == 0, "%s: the power button shut the guest down and QEMU ended by itself (%.0f s)" % (
            g.name, time.monotonic() - start), "QEMU's exit status %s" % status)
        return self.disk_pair(DATA, g.image)

    def disk(self, image=None, folder=DATA, more=()):
        """The files of FOLDER from a copy of the guest's disk, as its next
        mount finds them (V.Pair), and the bytes of the paths MORE."""
        image = image or self.image
        names = [folder + name for name in V.PAIR_FILES]
        code, files, listing = V.read_disk(image, self.work, names + list(more), [folder])
        if code >= 4:
            self.fail("e2fsck found errors it could not correct (exit status %d)" % code)
        inodes = listing[folder]
        pair = V.Pair({name: files[folder + name] for name in V.PAIR_FILES},
                      linked="HOURS.DAT" in inodes and inodes.get("HOURS.BAK") == inodes["HOURS.DAT"],
                      names=inodes)
        return pair, {path: files[path] for path in more}, code

    def disk_pair(self, folder, image=None):
        """The pair of FOLDER from a copy of the guest's disk: (HOURS.DAT,
        HOURS.BAK) as records (None where missing or no record)."""
        return self.disk(image, folder)[0].records()

    def guest_files(self, g, folder=DATA):
        return V.Pair(g.pair(folder))

    def guest_pair(self, g, folder):
        return self.guest_files(g, folder).records()

    def guest_clock(self, g):
        """The guest's clock and the moment its boot began by that clock
        (the clock less the time since the boot), in seconds since 1970."""
        words = g.must("date +%s; cut -d' ' -f1 /proc/uptime").split()
        clock = int(words[-2])
        return clock, clock - float(words[-1])

    # -- the installation into a root that was never booted

    def install(self):
        """dpkg -i in the root while no service manager runs, as an image
        builder installs into a root it has not booted, with the guest's
        clock SHELF seconds back: the first boot comes that much later."""
        start = time.monotonic()
        shelved = datetime.datetime.now(UTC) - datetime.timedelta(seconds=SHELF)
        g = self.guest("install", rtc=rtc_at(shelved), init=INSTALL)
        status = g.wait_exit(300)
        said = g.console()
        if status is None:
            raise V.Failure("install: QEMU still runs 300 s after the start of vm-install")
        self.figure("install: dpkg -i in the root that was never booted, a boot of its own: %.0f s" % (
            time.monotonic() - start))
        self.check("VM-INSTALL 0" in said, "install: dpkg -i in the root ended with 0",
                   "the console:\n" + said[-2000:])
        told = "hours: the hours of this computer are counted from its first boot, in /var/lib/hours/"
        self.check(told in said, "install: the package says it counts from the first boot")
        wants = ["/etc/systemd/system/multi-user.target.wants/", "/etc/systemd/system/sleep.target.wants/",
                 "/etc/systemd/system/timers.target.wants/"]
        code, _, listing = V.read_disk(self.image, self.work, (), wants)
        enabled = [unit for folder, unit in zip(wants, ["hours-onoff.service", "hours-sleep.service",
                                                        "hours-seen.timer"]) if unit in listing[folder]]
        self.check(len(enabled) == 3, "install: hours-onoff.service, hours-sleep.service and hours-seen.timer enabled",
                   "only " + " ".join(enabled))
        off, on = self.disk_pair(DATA)
        self.check(off is not None and off.status == "l" and off.total == 0 and on is not None and on.status == "a"
                   and on.stamp == off.stamp and abs(off.seconds() - shelved.timestamp()) < 300,
                   "install: the pair made switched off at the installation, no hours: %s" % off,
                   "HOURS.BAK %s, the clock at the start %s" % (on, shelved))
        return off

    def first_boot(self, installed):
        """The first boot of the installed root counts from the boot; the
        removal of the package records the switch-off."""
        g = self.boot("first")
        on, bak = self.guest_pair(g, DATA)
        clock, began = self.guest_clock(g)
        self.check(on is not None and on.status == "a" and on.total == 0 and began - 2 <= on.seconds() <= clock
                   and bak == installed,
                   "first: the first boot's switch-on, at the boot and not at the installation: %s" % on,
                   "HOURS.BAK %s, installed %s" % (bak, installed))
        journal = g.journal("-u hours-onoff.service")
        told = "The computer has been turned off at %s" % V.stamp_time(installed.stamp) if installed else "?"
        self.check(any(line.startswith(told) for line in journal), "first: the journal says: " + told,
                   "\n".join(journal))
        g.must("sleep 2")
        g.must("apt-get purge -y hours >/root/apt.log 2>&1 || { cat /root/apt.log; false; }", 600)
        off, off_bak = self.guest_pair(g, DATA)
        counted = (off.total - on.total) * 3600 if off and on else -1
        self.check(off is not None and on is not None and off.status == "l" and off_bak == on and V.adds(on, off)
                   and counted < SHELF / 10,
                   "first: the removal recorded the switch-off, %.0f s counted since the boot, not the %d h on the "
                   "shelf: %s" % (counted, SHELF // 3600, off), "HOURS.BAK %s" % off_bak)
        g.must("rm -r " + DATA)
        return g

    # -- the steps

    def set_up(self, g):
        deb = os.path.basename(self.deb)
        start = time.monotonic()
        g.must("apt-get install -y /root/" + deb + " >/root/apt.log 2>&1 || { cat /root/apt.log; false; }", 600)
        self.figure("apt-get install of the package in the guest: %.1f s" % (time.monotonic() - start))
        # The package may make the pair and enable and start the services
        # itself; where it does not (yet), the README's five-minute set-up
        # does it at the terminal, as a user would.
        made = g.run("test -e %sHOURS.DAT" % DATA)[1] == 0
        if made:
            self.ok("set-up: installing the package made %sHOURS.DAT" % DATA)
        else:
            g.must("mkdir -p " + DATA)
            g.start_command("new_data " + DATA)
            g.answer("Do you want to create the file %sHOURS.DAT ? (Y/N) " % DATA, "Y")
            output, status = g.finish()
            self.check(status == 0, "set-up: new_data %s answered Y, as the README says" % DATA,
                       "exit status %d: %s" % (status, output))
        enabled = g.run("systemctl is-enabled hours-onoff.service hours-sleep.service")[0].split()
        if enabled == ["enabled", "enabled"] and g.run("systemctl is-active hours-onoff.service")[1] == 0:
            self.ok("set-up: installing the package enabled and started the services")
        else:
            g.must("systemctl enable --now hours-onoff.service")
            self.ok("set-up: systemctl enable --now hours-onoff.service, as the README says")
        enabled = g.run("systemctl is-enabled hours-onoff.service hours-sleep.service")[0].split()
        self.check(enabled == ["enabled", "enabled"], "set-up: both services enabled", " ".join(enabled))
        self.check(g.run("systemctl is-active hours-onoff.service")[1] == 0, "set-up: hours-onoff.service active")
        dat, bak = self.guest_pair(g, DATA)
        now = g.clock()
        self.check(dat is not None and dat.status == "a" and abs(dat.seconds() - now) < 600 and dat.total == 0
                   and bak == dat, "set-up: a fresh pair, running since the set-up: %s" % dat, "HOURS.BAK %s" % bak)
        time.sleep(2)  # hours for the switch-off to add
        off, off_bak = self.power_down(g)
        self.check(off is not None and off.status == "l" and off_bak == dat and dat is not None and V.adds(dat, off),
                   "power: the shut-down recorded the switch-off with the hours since the set-up: %s" % off,
                   "HOURS.BAK %s" % off_bak)
        return off
    def switch_on_boot(self, off):
        g = self.boot("boot")
        dat, bak = self.guest_pair(g, DATA)
        now = g.clock()
        self.check(dat is not None and dat.status == "a" and off is not None and dat.total == off.total
                   and abs(dat.seconds() - now) < 300 and bak == off,
                   "boot: the switch-on recorded, the total kept, HOURS.BAK the switch-off: %s" % dat,
                   "HOURS.BAK %s, before the boot %s" % (bak, off))
        journal = g.journal("-u hours-onoff.service")
        if off is not None:
            told = "The computer has been turned off at %d:%02d.%02d." % (off.stamp.hour, off.stamp.minute, off.stamp.second)
            self.check(told in journal, "boot: the journal says when the computer was turned off: " + told,
                       "the journal of hours-onoff.service:\n" + "\n".join(journal))
        before = g.journal("-u hours-onoff.service -u systemd-logind.service", boot="-1")
        self.check(any("Power key pressed" in line for line in before)
                   and any(line.startswith("The computer has been working since") for line in before),
                   "power: the journal of the boot before holds the power key and the switch-off's report",
                   "\n".join(before))
        # What the unit adds to the boot, by systemd's own measure and by the
        # journal's monotonic clock from its start to its end.
        blame = [line for line in g.must("systemd-analyze blame --no-pager").splitlines() if "hours-onoff.service" in line]
        total = g.must("systemd-analyze --no-pager").splitlines()[0]
        seconds = unit_seconds(g.journal_json("-u hours-onoff.service"), "Finished ")
        self.figure("hours-onoff.service at boot: %s (systemd-analyze blame), %s s from its start to its end "
                    "(the journal), under TCG; the whole boot: %s" % (
                        blame[0].split()[0] if blame else "?", "%.3f" % seconds if seconds is not None else "?", total))
        return g, dat

    def suspend(self, g, on):
        g.must("sleep 2")  # hours for the sleep's switch-off to add
        g.must("systemctl suspend")
        arrived = g.wait_event("SUSPEND", 120)
        if arrived is None:
            raise V.Failure("suspend: no QMP event SUSPEND within 120 s")
        asleep_from = time.monotonic()
        self.ok("suspend: QMP event SUSPEND")
        # The guest is asleep: what its disk holds now was written before.
        asleep, asleep_bak = self.disk_pair(DATA)
        self.check(asleep is not None and asleep.status == "l" and asleep_bak == on and V.adds(on, asleep),
                   "suspend: the switch-off is on the disk while the guest sleeps: %s" % asleep,
                   "HOURS.BAK %s, the switch-on %s" % (asleep_bak, on))
        time.sleep(max(0.0, ASLEEP - (time.monotonic() - asleep_from)))
        slept = time.monotonic() - asleep_from
        g.command_qmp("system_wakeup")
        if g.wait_event("WAKEUP", 60) is None:
            raise V.Failure("suspend: no QMP event WAKEUP within 60 s of system_wakeup")
        g.settle()
        self.figure("suspend: asleep %.1f s (from the event SUSPEND to system_wakeup)" % slept)
        woke = wait_sleep_unit(g)
        self.check(woke, "suspend: hours-sleep.service stopped after the wake")
        return self.after_sleep(g, "suspend", asleep, slept, "PM: suspend exit")

    def after_sleep(self, g, name, asleep, away, kernel_line):
        dat, bak = self.guest_pair(g, DATA)
        ok = (dat is not None and asleep is not None and dat.status == "a" and dat.total == asleep.total
              and bak == asleep and dat.seconds() - asleep.seconds() >= int(away) - 1)
        self.check(ok, "%s: the switch-on after the wake, %.0f s away not counted: %s" % (
            name, dat.seconds() - asleep.seconds() if dat and asleep else -1, dat),
            "HOURS.BAK %s, asleep %s" % (bak, asleep))
        reports = [line[:35] for line in g.journal("-u hours-sleep.service")
                   if line.startswith(("The computer has been working since", "The computer has been turned off at"))]
        self.check(reports[-2:] == ["The computer has been working since", "The computer has been turned off at"],
                   "%s: hours-sleep.service ran OFF, then ON" % name, " | ".join(reports))
        kernel = g.journal("-k")
        self.check(any(kernel_line in line for line in kernel), "%s: the kernel's journal has '%s'" % (name, kernel_line))
        return dat

    def hibernate(self, g, on):
        g.must("sleep 2")
        boot_id = g.must("cat /proc/sys/kernel/random/boot_id").strip()
        old_pid = g.pid()
        start = time.monotonic()
        g.must("systemctl hibernate")
        status = g.wait_exit(300)
        if status is None:
            raise V.Failure("hibernate: QEMU still runs 300 s after systemctl hibernate")
        away_from = time.monotonic()
        self.check(status == 0, "hibernate: the guest wrote its image and QEMU ended by itself (%.0f s)" % (
            away_from - start), "exit status %s" % status)
        off, off_bak = self.disk_pair(DATA)
        self.check(off is not None and off.status == "l" and off_bak == on and V.adds(on, off),
                   "hibernate: the switch-off is on the disk while the guest is away: %s" % off,
                   "HOURS.BAK %s, the switch-on %s" % (off_bak, on))
        time.sleep(ASLEEP)
        g = self.guest("resume")
        self.check(g.pid() != old_pid, "hibernate: a new QEMU process (pid %d, before %d) resumes" % (g.pid(), old_pid))
        wait_text(g.console, "hibernation exit", 300, "the kernel's 'hibernation exit' on the console")
        g.settle(120)
        woke = wait_sleep_unit(g)
        away = time.monotonic() - away_from
        self.figure("hibernate: from systemctl hibernate to the end of QEMU %.0f s; away %.0f s in all" % (
            away_from - start, away))
        self.check(woke, "hibernate: hours-sleep.service stopped after the resume")
        self.check(g.must("cat /proc/sys/kernel/random/boot_id").strip() == boot_id,
                   "hibernate: the same boot goes on after the resume")
        # The switch-on comes when the resumed guest's services stop: the
        # whole time from the switch-off on is away.
        return g, self.after_sleep(g, "hibernate", off, ASLEEP, "hibernation exit")

    def clock_behind(self, off):
        # The RTC a day behind the switch-off's stamp.
        behind = datetime.datetime.now(UTC) - datetime.timedelta(days=1)
        g = self.boot("clock", rtc=rtc_at(behind))
        self.check(abs(g.clock() - behind.timestamp()) < 600, "clock: the guest's clock is a day behind")
        journal = g.journal("-u hours-onoff.service")
        self.check(any("Are you sure that the time is:" in line for line in journal)
                   and any("status=255/EXCEPTION" in line for line in journal),
                   "clock: the boot's onoff asked the clock question and ended with 255",
                   "the journal of hours-onoff.service:\n" + "\n".join(journal))
        seconds = unit_seconds(g.journal_json("-u hours-onoff.service"), "Main process exited")
        self.check(seconds is not None and seconds < 2.5,
                   "clock: the boot is not held up: onoff ended %s s after the unit's start" % (
                       "%.2f" % seconds if seconds is not None else "?"))
        self.figure("clock behind at boot: onoff ended with 255 %s s after the unit's start; booted in %.0f s" % (
            "%.2f" % seconds if seconds is not None else "?", self.boot_seconds[-1]))
        dat, bak = self.guest_pair(g, DATA)
        self.check(dat == off and off is not None, "clock: the pair untouched by the boot: %s" % dat)
        # Exit status 255 is tried again a minute later (Restart=on-failure).
        state = g.unit("hours-onoff.service", "ActiveState", "SubState")
        self.check(state == {"ActiveState": "activating", "SubState": "auto-restart"},
                   "clock: hours-onoff.service waits to try again", str(state))
        try:
            typed = self.clock_set_by_root(g, off, bak)
            self.clock_not_set_by_user(g)
        except V.Failure as e:
            self.fail(str(e))
            g.kill()
            return
        last, last_bak = self.power_down(g)
        self.check(last is not None and typed is not None and last.status == "l" and last_bak == typed
                   and V.adds(typed, last) and abs(last.seconds() - time.time()) < 300,
                   "clock: the shut-down counted from the typed time, on the clock that was set: %s" % last,
                   "HOURS.BAK %s, typed %s" % (last_bak, typed))

    def type_clock(self, g, moment):
        g.answer('Please enter "Y" or "N" : ', "N\r")
        g.answer("New Date (MM-DD-JJ): ", "%d-%d-%d\r" % (moment.month, moment.day, moment.year))
        g.answer("New time (HH.MM.SS): ", "%d.%02d.%02d\r" % (moment.hour, moment.minute, moment.second))

    def clock_set_by_root(self, g, off, off_bak):
        """The README's mending after such a boot: onoff ON by hand at the
        terminal, then the service started. Returns the typed record."""
        g.start_command("onoff ON " + DATA)
        typed = datetime.datetime.now(UTC).replace(microsecond=0) + datetime.timedelta(seconds=2)
        self.type_clock(g, typed)
        at = time.time()
        output, status = g.finish()
        now = g.clock()
        self.check(status == 0 and "The computer has been turned off at" in output
                   and "The system clock could not be set !" not in output,
                   "clock: root's onoff ON at the terminal, N, a date and a time: exit 0, no word of the clock",
                   "exit status %d:\n%s" % (status, output))
        self.check(abs(now - (typed.timestamp() + time.time() - at)) < 10,
                   "clock: the guest's clock is set: date shows %s" % datetime.datetime.fromtimestamp(now, UTC),
                   "typed %s" % typed)
        dat, bak = self.guest_pair(g, DATA)
        self.check(dat is not None and dat.status == "a" and dat.stamp == typed and off is not None
                   and dat.total == off.total and bak == off,
                   "clock: the record stamped with the typed time: %s" % dat, "HOURS.BAK %s" % bak)
        # The unit waits to try again: systemd holds the start until then.
        start = time.monotonic()
        g.must("systemctl start hours-onoff.service")
        self.figure("clock: systemctl start hours-onoff.service after the boot's failed try: %.0f s (the unit's "
                    "next try, RestartSec=1min, comes first)" % (time.monotonic() - start))
        self.check(self.guest_pair(g, DATA) == (dat, bak), "clock: starting the service then saved nothing")
        return dat

    def clock_not_set_by_user(self, g):
        """A normal user's own pair, at the terminal: the clock behind the
        stamp, N, a date and a time, and no right to set the clock."""
        user = "setpriv --reuid=%s --regid=%s --init-groups --reset-env " % (WORKER, WORKER)
        g.must("useradd -m %s && %s mkdir %s" % (WORKER, user, WORKER_DATA))
        g.start_command(user + "new_data " + WORKER_DATA)
        g.answer("Do you want to create the file %sHOURS.DAT ? (Y/N) " % WORKER_DATA, "Y")
        g.finish()
        g.must(user + "onoff OFF %s </dev/null" % WORKER_DATA)
        off, _ = self.guest_pair(g, WORKER_DATA)
        if off is None or off.status != "l":
            raise V.Failure("clock: the user's switch-off was not recorded: %s" % off)
        # root puts the clock an hour back, behind the user's stamp.
        g.must("date -s @%d >/dev/null" % (g.clock() - 3600))
        behind_at, behind = time.time(), g.clock()
        g.start_command(user + "onoff ON " + WORKER_DATA)
        typed = datetime.datetime.now(UTC).replace(microsecond=0) + datetime.timedelta(seconds=2)
        self.type_clock(g, typed)
        output, status = g.finish()
        now = g.clock()
        self.check(status == 0 and "The system clock could not be set !" in output,
                   "clock: as a user without the right to set it: 'The system clock could not be set !'",
                   "exit status %d:\n%s" % (status, output))
        self.check(abs(now - (behind + time.time() - behind_at)) < 10, "clock: the user's run left the clock as it was")
        dat, bak = self.guest_pair(g, WORKER_DATA)
        self.check(dat is not None and dat.status == "a" and dat.stamp == typed and dat.total == off.total and bak == off,
                   "clock: nothing lost: the user's record takes the typed time, HOURS.BAK the switch-off: %s" % dat,
                   "HOURS.BAK %s" % bak)
        # The hour back undone: the clock as root set it, which runs ahead of
        # this machine's by the seconds typed ahead, so that the shut-down
        # never finds it behind root's stamp.
        g.must("date -s @%d >/dev/null" % (g.clock() + 3600))

    # -- the next boot after a switch-off, a cut save or a crash

    def check_boot(self, g, name, before):
        """What the boot's onoff ON made of the pair that the disk held
        (BEFORE, a V.Pair read offline): the mend of the design's table, with
        its line in the journal (or none), no HOURS.NEW left, then the
        switch-on, or first the switch-off that nobody recorded, at the last
        moment the heartbeat saw the session, where the heartbeat names the
        running session and another boot; a running record that no
        heartbeat names is reported as still running and left as it is.
        Returns what the boot did ("switch-on", "unrecorded" or "still
        running") and the moment of the unrecorded switch-off (or None)."""
        mend, dat, bak = V.mended(before)
        x = V.record_or_none(dat)
        if x is None:
            raise V.Failure("%s: no record to switch after the mend of %s" % (name, before))
        run = V.decode_run(before.run)
        this_boot = V.boot_id(g.must("cat /proc/sys/kernel/random/boot_id"))
        clock, began = self.guest_clock(g)
        after = self.guest_files(g)
        on, off = after.records()
        journal = g.journal("-u hours-onoff.service")
        mends = [line for line in journal if line.startswith("Mended:")]
        expected = [V.MEND_LINES[mend]] if mend else []
        self.check(mends == expected, "%s: the journal has %s" % (name, expected[0] if mend else "no mend"),
                   "it has %s; the disk held %s" % (mends or "none", before))
        self.check("HOURS.NEW" not in after.names and set(after.names) <= set(V.FOLDER_NAMES),
                   "%s: no HOURS.NEW is left" % name, " ".join(after.names))
        self.check(g.run("systemctl is-active hours-onoff.service")[1] == 0, "%s: hours-onoff.service active" % name,
                   g.run("systemctl status --no-pager hours-onoff.service")[0])
        switched_on = on is not None and on.status == "a" and began - 2 <= on.seconds() <= clock + 1
        if x.status == "l":
            told = "The computer has been turned off at " + V.stamp_time(x.stamp)
            self.check(switched_on and on.total == x.total and after.bak == x.data,
                       "%s: the switch-on recorded, the total kept, HOURS.BAK the switch-off: %s" % (name, on),
                       "HOURS.BAK %s, the record after the mend %s" % (off, x))
            self.check(any(line.startswith(told) for line in journal), "%s: the journal says: %s" % (name, told),
                       "\n".join(journal))
            return "switch-on", None
        if run is not None and run.names(x) and run.boot != this_boot:
            seen = max(min(run.last_seen, int(began)), int(x.seconds()))
            told = "The switch-off was not recorded; last seen working at %s on %s." % (
                V.stamp_time(V.utc(seen)), V.stamp_date(V.utc(seen)))
            self.check(off is not None and off.status == "l" and abs(off.seconds() - seen) <= 1 and V.adds(x, off)
                       and switched_on and on.total == off.total,
                       "%s: the switch-off nobody recorded, at the last moment seen, with the hours up to it (%s), "
                       "then the switch-on: %s" % (name, off, on), "the record after the mend %s" % x)
            self.check(told in journal, "%s: the journal says: %s" % (name, told), "\n".join(journal))
            return "unrecorded", seen
        told = "This computer has been working since"
        self.check(after.dat == dat and after.bak == bak,
                   "%s: a running record that no heartbeat ties to another boot is left as it is: %s" % (name, on),
                   "HOURS.BAK %s, the record after the mend %s" % (off, x))
        self.check(any(line.startswith(told) for line in journal), "%s: the journal says it is still running" % name,
                   "\n".join(journal))
        return "still running", None

    def switch_off(self, g, name):
        """The power button after a boot's checks: the switch-off with the
        hours since the switch-on. Returns the pair the guest held before and
        the pair on the disk after."""
        held = self.guest_files(g)
        on = V.record_or_none(held.dat)
        time.sleep(1)
        self.power_down(g)
        pair = self.disk(g.image)[0]
        off, bak = pair.records()
        self.check(on is not None and on.status == "a" and off is not None and off.status == "l" and bak == on
                   and V.adds(on, off), "%s: the power button recorded the switch-off: %s" % (name, off),
                   "HOURS.BAK %s" % bak)
        return held, pair

    # -- the save's states, made on the disk while the guest is off

    def states(self, before):
        """Each state of STATES written into the guest's disk, over the pair
        that the last shut-down left (its switch-off O, HOURS.BAK its
        switch-on N, and P the record before N), then a boot."""
        start = time.monotonic()
        pair = self.disk()[0]
        owner = V.file_owner(self.image, DATA + "HOURS.DAT")
        previous = before.data if before else pair.bak
        for name, make in STATES:
            name = "state " + name
            o, n = pair.dat, pair.bak
            files = make(o, n, previous, pair.run)
            V.write_disk(self.image, self.work, DATA, files, owner)
            made = self.disk()[0]
            wanted = {k: v for k, v in files if not isinstance(v, str)}
            self.check(all(getattr(made, k[6:].lower()) == v for k, v in wanted.items())
                       and made.linked == any(isinstance(v, str) for _, v in files),
                       "%s: written on the disk: %s" % (name, made))
            g = None
            try:
                g = self.boot(name)
                if V.record_or_none(V.mended(made)[1]) is None:
                    self.failed_start(g, name)
                    self.power_down(g)
                    # The pair put back as it was, for the next state.
                    V.write_disk(self.image, self.work, DATA, [("HOURS.DAT", o), ("HOURS.BAK", n)], owner)
                    pair = self.disk()[0]
                    continue
                did, _ = self.check_boot(g, name, made)
                began = self.guest_clock(g)[1]
                held, pair = self.switch_off(g, name)
                previous = held.bak
                on, off = V.record_or_none(held.dat), V.record_or_none(pair.dat)
                if did == "still running" and on and off:
                    # The session of the cut switch-on goes on into this boot.
                    self.figure("%s: the next switch-off counted %.0f s since the cut switch-on, %.0f s of them "
                                "before this boot began" % (name, (off.total - on.total) * 3600, began - on.seconds()))
            except V.Failure as e:
                self.fail("%s: %s" % (name, e))
                if g is not None:
                    g.kill()
                return
        self.figure("the save's states: %d boots in %.0f s" % (len(STATES), time.monotonic() - start))

    def failed_start(self, g, name):
        """A pair where no file holds a whole record: the boot's onoff ends
        with the run-time stop 100, and the unit is failed, not tried again
        (RestartPreventExitStatus): only a person can mend that."""
        state = g.unit("hours-onoff.service", "ActiveState", "SubState", "ExecMainStatus", "NRestarts")
        self.check(state == {"ActiveState": "failed", "SubState": "failed", "ExecMainStatus": "100", "NRestarts": "0"},
                   "%s: hours-onoff.service failed with 100 and is not tried again" % name, str(state))
        journal = g.journal("-u hours-onoff.service")
        self.check(any("Runtime error 100 at 0000:0010." in line for line in journal),
                   "%s: the journal has the run-time stop 100" % name, "\n".join(journal))
        files = self.guest_files(g)
        self.check("HOURS.NEW" not in files.names and files.bak is None and files.dat is not None
                   and len(files.dat) < 20, "%s: the pair as it was" % name, str(files))

    # -- power cuts

    def power_cuts(self, count, seed):
        """Power cuts in the loop on the pair of the boot's unit; the boot
        after each cut mends what the cut left and counts on."""
        rng = random.Random(seed)
        tally, boots = {}, {}
        access = access_character(self.build)
        start = time.monotonic()
        cut = None  # the pair a cut left, for the next boot
        for number in range(1, count + 2):
            name = "cut%d" % number if number <= count else "after-cuts"
            g = None
            try:
                g = self.boot(name)
                if cut is not None:
                    did, _ = self.check_boot(g, name, cut)
                    boots[did] = boots.get(did, 0) + 1
                if number > count:
                    self.switch_off(g, name)
                    break
                g.start_command("vm-switch-loop %s %s %s" % (DATA, shell_quote(access), CUT_LOG))
                g.expect(r"round 1\n", 300, "the loop's first round")
                # Every second cut on a slow disk: a save's flushes then take
                # most of a run, and a cut falls inside a save more often.
                slow = number % 2 == 0
                if slow:
                    g.slow_disk(SLOW_DISK_WRITES)
                    g.expect(r"round \d+\n", 60, "a round on the slow disk")
                delay = rng.uniform(0, 3)
                time.sleep(delay)
                cut_at = datetime.datetime.now(UTC)
                pid = g.pid()
                g.kill()
            except V.Failure as e:
                self.fail("%s: %s" % (name, e))
                if g is not None:
                    g.kill()
                cut = None
                continue
            cut, more, code = self.disk(more=[CUT_LOG])
            state, mend, problems = V.cut_state(more[CUT_LOG] or b"", cut, cut_at)
            if mend != V.mended(cut)[0]:
                problems.append("the state's mend is %s, the table's %s" % (mend, V.mended(cut)[0]))
            if code >= 4:
                problems.append("e2fsck found errors it could not correct (exit status %d)" % code)
            tally[state] = tally.get(state, 0) + 1
            self.check(not problems, "%s: SIGKILL to QEMU pid %d %.2f s into the loop%s: %s (e2fsck %d)" % (
                name, pid, delay, " on the slow disk" if slow else "", state, code), "; ".join(problems))
        if count:
            self.figure("power cuts: %d in %.0f s with the boot after the last, seed %s: %s; the boots after "
                        "them: %s" % (count, time.monotonic() - start, seed,
                                      ", ".join("%s %d" % kv for kv in sorted(tally.items())),
                                      ", ".join("%s %d" % kv for kv in sorted(boots.items()))))

    # -- the second guest: the clock set by a time synchronisation, a crash

    def clone(self, name="clone"):
        """Another computer from the guest's disk as the set-up left it: a
        copy of the image, a swap disk of its own."""
        image = os.path.join(self.work, name + ".img")
        V.copy_image(self.image, image)
        return image, V.make_swap(self.work, "swap-%s.img" % name)

    def beside(self, image, what, steps):
        """The steps of a guest on IMAGE beside the first: their time a
        figure, their failure the test's, the guest killed at their end."""
        try:
            start = time.monotonic()
            steps()
            self.figure("%s: %.0f s" % (what, time.monotonic() - start))
        except V.Failure as e:
            self.fail(str(e))
        finally:
            for g in self.guests:
                if g.image == image:
                    g.kill()

    def second_guest(self, image, swap, seed):
        self.beside(image, "the second guest (clock set, heartbeats, crash, the boot after it)",
                    lambda: self.clock_synchronised(image, swap, random.Random(seed)))

    def clock_synchronised(self, image, swap, rng):
        before = self.disk(image)[0]
        off = V.record_or_none(before.dat)
        behind = datetime.datetime.now(UTC) - datetime.timedelta(days=1)
        g = self.boot("sync", rtc=rtc_at(behind), image=image, swap=swap)
        journal = g.journal("-u hours-onoff.service")
        state = g.unit("hours-onoff.service", "ActiveState", "SubState")
        self.check(state == {"ActiveState": "activating", "SubState": "auto-restart"}
                   and any("status=255/EXCEPTION" in line for line in journal),
                   "sync: the boot's onoff ended with 255 (the clock a day behind), the unit waits to try again",
                   str(state) + "\n" + "\n".join(journal))
        # The clock set as a time synchronisation sets it: nobody touches the
        # pair. Its moment by the guest's new clock and by its monotonic one.
        words = g.must("date -s @%d >/dev/null && date +%%s && cut -d' ' -f1 /proc/uptime" % time.time()).split()
        set_at, set_uptime = int(words[-2]), float(words[-1])
        self.check(g.run("vm-wait-active hours-onoff.service 150", 200)[1] == 0,
                   "sync: hours-onoff.service active within 150 s of the clock set, with no person")
        entries = [e for e in g.journal_json("-u hours-onoff.service") if isinstance(e.get("MESSAGE"), str)]
        messages = [e["MESSAGE"] for e in entries]

        def uptime_of(start):
            # The journal's monotonic stamp of the first message so beginning:
            # the realtime one jumped with the clock.
            stamps = [int(e["__MONOTONIC_TIMESTAMP"]) / 1e6 for e in entries if e["MESSAGE"].startswith(start)]
            return stamps[0] if stamps else None
        failed = sum("status=255/EXCEPTION" in m for m in messages)
        asked = sum("Are you sure that the time is:" in m for m in messages)
        scheduled = sum("Scheduled restart job" in m for m in messages)
        starts = sum(m.startswith("Starting hours-onoff.service") for m in messages)
        self.check(failed >= 1 and asked == failed and scheduled == failed and starts == failed + 1,
                   "sync: every try in the journal: %d failed (the clock question each time), %d restarts "
                   "scheduled, %d starts" % (failed, scheduled, starts), "\n".join(messages))
        finished = uptime_of("Finished hours-onoff.service")
        tried = uptime_of("hours-onoff.service: Main process exited")
        if finished is not None and tried is not None:
            self.figure("clock set by a time synchronisation: the switch-on recorded by try %d, %.0f s after the "
                        "clock was set and %.0f s after the boot's try (RestartSec=1min)" % (
                            failed + 1, finished - set_uptime, finished - tried))
        on, bak = self.guest_pair(g, DATA)
        clock = g.clock()
        self.check(on is not None and off is not None and on.status == "a" and set_at <= on.seconds() <= clock
                   and on.total == off.total and bak == off,
                   "sync: the switch-on stamped with the clock that was set, the total kept: %s" % on,
                   "HOURS.BAK %s, before %s" % (bak, off))
        # The session goes on: the heartbeat every minute.
        seen = []
        deadline = time.monotonic() + 60 * (HEARTBEATS + 2)
        while len(seen) < HEARTBEATS and time.monotonic() < deadline:
            time.sleep(10)
            run = V.decode_run(self.guest_files(g).run)
            if run is not None and on is not None and run.names(on) and run.last_seen > on.seconds() \
                    and run.last_seen not in seen:
                seen.append(run.last_seen)
        gaps = [b - a for a, b in zip(seen, seen[1:])]
        self.check(len(seen) == HEARTBEATS and all(55 <= gap <= 70 for gap in gaps),
                   "sync: %d heartbeats, a minute apart (%s s)" % (len(seen), ", ".join("%d" % gap for gap in gaps)))
        self.report_heartbeat_journal(g, on, len(seen))
        time.sleep(rng.uniform(5, 50))
        worked_until = g.clock()
        pid = g.pid()
        g.kill()
        killed = time.monotonic()
        self.ok("crash: SIGKILL to QEMU pid %d, %.0f s after the switch-on by the guest's clock" % (
            pid, worked_until - on.seconds() if on else -1))
        self.crash(image, swap, on, worked_until, killed)

    def report_heartbeat_journal(self, g, on, runs):
        """What the journal holds of the heartbeat's minutes. hours-seen.service
        keeps its runs' own output out (LogLevelMax=notice, SyslogLevel=warning);
        whether systemd's lines about each run (Starting, Finished) stay out
        too depends on the systemd: every line of the boot that names the
        unit is counted, whatever its fields."""
        unit = g.journal("-u hours-seen.service")
        named = g.journal("| grep -e hours-seen -e 'note that this computer is working'")
        kinds = {}
        for line in named:
            kind = re.sub(r"\d+", "N", line.split(" - ")[0].split(":")[0])[:50]
            kinds[kind] = kinds.get(kind, 0) + 1
        version = g.must("systemctl --version").splitlines()[0]
        level = g.unit("hours-seen.service", "LogLevelMax")
        minutes = (g.clock() - on.seconds()) / 60 if on else 0
        self.figure("the heartbeat's journal over %.1f minutes, %d runs of hours-seen.service (%s, %s): %d lines "
                    "of the unit; the boot's lines that name it: %s" % (
                        minutes, runs, version, " ".join("%s=%s" % kv for kv in level.items()), len(unit),
                        "; ".join("%s x%d" % kv for kv in sorted(kinds.items())) or "none"))

    def crash(self, image, swap, on, worked_until, killed):
        """The boot after the crash, hours later by its clock: the session
        counted up to the last heartbeat."""
        before = self.disk(image)[0]
        run = V.decode_run(before.run)
        ahead = datetime.datetime.now(UTC) + datetime.timedelta(seconds=CRASH_AWAY)
        g = self.boot("crash", rtc=rtc_at(ahead), image=image, swap=swap)
        did, seen = self.check_boot(g, "crash", before)
        if did != "unrecorded" or on is None or run is None:
            raise V.Failure("crash: the boot after it did not find the switch-off nobody recorded (%s)" % did)
        off = V.record_or_none(self.guest_files(g).bak)
        counted = seen - on.seconds()
        worked = worked_until - on.seconds()
        self.check(0 <= worked - counted <= SEEN_SLACK and off is not None
                   and abs((off.total - on.total) * 3600 - counted) < 1,
                   "crash: counted %.0f s of the %.0f s worked, within the heartbeat's minute; not the %d h off" % (
                       counted, worked, CRASH_AWAY // 3600), "the switch-off %s" % off)
        self.figure("crash: the session worked %.0f s (by the guest's clock, to the kill), counted %.0f s (to the "
                    "last heartbeat), %.0f s less; the next boot up %.0f s after the kill, its clock %d h ahead: "
                    "not counted" % (worked, counted, worked - counted, time.monotonic() - killed,
                                           CRASH_AWAY // 3600))
        shown = g.must("show_data " + DATA)
        found = V.utc(V.decode_run(self.guest_files(g).run).unrecorded_at)
        told = "Unrecorded:    %d switch-off not recorded, found at %s on %s" % (
            run.unrecorded + 1, V.stamp_time(found), V.stamp_date(found))
        self.check(told in shown, "crash: show_data says: " + told, shown)
        self.switch_off(g, "crash")

    # -- the third guest: days of switches, and their history

    def history_guest(self, image, swap):
        self.beside(image, "the history guest (four days by its clock, three boots, a sleep, a crash)",
                    lambda: self.days_of_switches(image, swap))

    def days_of_switches(self, image, swap):
        """The switches of four days by the guest's clock; MADE collects each
        session as (how it began, when, how it ended, when), by the stamps of
        the records the switches wrote."""
        made = []
        set_up = V.record_or_none(self.disk(image)[0].dat)
        day1 = (datetime.datetime.now(UTC) + datetime.timedelta(days=HISTORY_AHEAD)).replace(
            hour=8, minute=0, second=0, microsecond=0)
        days = [day1 + datetime.timedelta(days=n) for n in range(4)]
        # The first day: the boot's switch-on, a sleep, a heartbeat, a crash.
        g = self.boot("history1", rtc=rtc_at(days[0]), image=image, swap=swap)
        on = V.record_or_none(self.guest_files(g).dat)
        g.must("sleep 2")
        g.must("systemctl suspend")
        if g.wait_event("SUSPEND", 120) is None:
            raise V.Failure("history: no QMP event SUSPEND within 120 s")
        time.sleep(ASLEEP)
        g.command_qmp("system_wakeup")
        if g.wait_event("WAKEUP", 60) is None:
            raise V.Failure("history: no QMP event WAKEUP within 60 s of system_wakeup")
        g.settle()
        if not wait_sleep_unit(g):
            raise V.Failure("history: hours-sleep.service did not stop after the wake")
        woke, asleep = self.guest_files(g).records()
        made += [("on", on, "sleep", asleep)]
        seen = None
        deadline = time.monotonic() + 150
        while time.monotonic() < deadline:
            time.sleep(5)
            run = V.decode_run(self.guest_files(g).run)
            if run is not None and woke is not None and run.names(woke) and run.last_seen > woke.seconds():
                seen = run.last_seen
                break
        if seen is None:
            raise V.Failure("history: no heartbeat of the session after the wake within 150 s")
        time.sleep(2)
        g.kill()
        # The second day: the boot finds the switch-off nobody recorded.
        before = self.disk(image)[0]
        g = self.boot("history2", rtc=rtc_at(days[1]), image=image, swap=swap)
        did, counted_to = self.check_boot(g, "history2", before)
        if did != "unrecorded":
            raise V.Failure("history: the second day's boot did not find the switch-off nobody recorded (%s)" % did)
        on2, missed = self.guest_files(g).records()
        made += [("wake", woke, "missed-off", missed)]
        time.sleep(2)
        off2, _ = self.power_down(g)
        made += [("on", on2, "off", off2)]
        # No computer on the third day; the fourth day's boot, and its history.
        g = self.boot("history3", rtc=rtc_at(days[3]), image=image, swap=swap)
        on4 = V.record_or_none(self.guest_files(g).dat)
        made += [("on", on4, "running", None)]
        since, until = set_up.stamp.strftime("%Y-%m-%d"), days[3].strftime("%Y-%m-%d")
        text = g.must("show_data --history --since %s --until %s %s" % (days[0].strftime("%Y-%m-%d"), until, DATA))
        V.log("history: show_data --history on the history guest:\n" + text)
        document = g.must("show_data --history --json --since %s --until %s %s" % (since, until, DATA))
        try:
            h = json.loads(document[document.index("{"):])
        except ValueError as e:
            raise V.Failure("history: show_data --history --json: %s\n%s" % (e, document[-1500:]))
        self.check_history(h, set_up, made, days, V.record_or_none(self.guest_files(g).dat))
        self.check(all(len(line) <= 79 for line in text.splitlines()) and any(
            line.startswith(days[0].strftime("%a %Y-%m-%d")) and "1 not recorded" in line and "1 sleep" in line
            for line in text.splitlines()),
            "history: the chart within 79 columns, the first day's row with its sleep and its missed switch-off")
        self.planted_log(g)
        off4, _ = self.power_down(g)
        log = self.disk(image, more=[DATA + "HOURS.LOG"])[1][DATA + "HOURS.LOG"] or b""
        events = [line.split(",")[2] for line in log.decode(errors="replace").splitlines()[1:]]
        self.check(events == ["new", "off", "on", "sleep", "wake", "missed-off", "on", "off", "on", "off"],
                   "history: HOURS.LOG holds the set-up's lines and a line for every switch of the four days",
                   " ".join(events))

    def check_history(self, h, set_up, made, days, pair):
        """The history's JSON against the switches made and the record."""
        sessions = h.get("sessions", [])
        got = [(s["begin_event"], s["begin"], s["end_event"], s["end"]) for s in sessions]
        wanted = [(b, int(r.seconds()), e, int(x.seconds()) if x else None) for b, r, e, x in made if r]
        self.check([g[:3] for g in got[1:]] == [w[:3] for w in wanted]
                   and all(g[1] == w[1] and (w[3] is None or g[3] == w[3]) for g, w in zip(got[1:], wanted)),
                   "history: the sessions are the switches made, at the moments the pair was stamped",
                   "shown %s, made %s" % (got, wanted))
        self.check(got[:1] and got[0][0] == "new" and got[0][2] == "off" and got[0][3] == int(set_up.seconds()),
                   "history: the set-up's session, from the new pair to the power button", str(got[:1]))
        rows = {row["from"]: row for row in h.get("rows", [])}
        gap = rows.get(days[2].strftime("%Y-%m-%d"), {})
        self.check(gap.get("sessions") == 0 and gap.get("hours") == 0 and gap.get("logged") is True,
                   "history: the day without the computer is an empty day", str(gap))
        first = rows.get(days[0].strftime("%Y-%m-%d"), {})
        self.check(first.get("sleeps") == 1 and first.get("not_recorded") == 1,
                   "history: the first day has its sleep and its switch-off not recorded", str(first))
        self.check(h.get("not_recorded") == 1 and h.get("not_recorded_in_log") == 1,
                   "history: one switch-off not recorded", "%s, %s" % (h.get("not_recorded"), h.get("not_recorded_in_log")))
        start, end = h.get("total_start"), h.get("total_end")
        worked, changed = h.get("worked_hours"), h.get("changed_hours")
        added = sum(row["hours"] + row["changes"] for row in rows.values() if row["logged"])
        self.check(None not in (start, end, worked, changed, pair) and abs(start) < 1e-9
                   and abs(worked + changed - (end - start)) < 1e-6 and abs(added - (end - start)) < 1e-6
                   and abs(end - pair.total) < 1e-4 and h.get("pair_total_hours") == end,
                   "history: the days add up to the growth of the total, %.4f hours, and to HOURS.DAT's %.4f" % (
                       end - start if None not in (start, end) else -1, pair.total if pair else -1),
                   "start %s, end %s, worked %s, changed %s, the rows %s" % (start, end, worked, changed, added))
        self.figure("history: %d sessions over %d days, %.4f hours in all, running %.4f more" % (
            len(sessions), len(rows), end or 0, h.get("running_hours") or 0))

    def planted_log(self, g):
        """Another user's HOURS.LOG in a folder anyone may write to (sticky):
        not read, said, exit status 2."""
        user = "setpriv --reuid=planter --regid=planter --init-groups --reset-env "
        g.must("useradd -M planter && mkdir -m 1777 /srv/shared")
        g.must(user + "sh -c \"printf 'utc,offset,event,seconds,total_hours\\n2026-01-05T08:00:00Z,+00:00,on,0,"
               "99.0000\\n' >/srv/shared/HOURS.LOG\"")
        output, status = g.run("show_data --history /srv/shared/")
        said = "show_data: HOURS.LOG belongs to another user, in a folder others may write to: it is not read"
        self.check(status == 2 and said in output, "history: another user's planted HOURS.LOG is refused unread",
                   "exit status %d: %s" % (status, output))

    # -- the whole

    def run(self):
        started = time.monotonic()
        self.image, self.kernel, self.initrd, self.deb = V.build_image(self.build, self.work)
        self.swap = V.make_swap(self.work)
        self.figure("the guest built (mmdebstrap, mke2fs -d, cpack): %.0f s" % (time.monotonic() - started))
        seed = os.environ.get("HOURS_VM_SEED") or str(random.SystemRandom().randrange(10 ** 6))
        steps = time.monotonic()
        installed = self.install()
        g = self.first_boot(installed)
        off = self.set_up(g)
        self.figure("installation into the root, its first boot, the set-up with apt: %.0f s" % (
            time.monotonic() - steps))
        # The second guest runs beside the steps below: most of its minutes
        # are a session that waits for its heartbeats.
        second = threading.Thread(target=self.second_guest, args=self.clone() + (seed,), daemon=True)
        second.start()
        history = threading.Thread(target=self.history_guest, args=self.clone("history"), daemon=True)
        history.start()
        steps = time.monotonic()
        g, on = self.switch_on_boot(off)
        try:
            on = self.suspend(g, on)
            g, on = self.hibernate(g, on)
            time.sleep(2)
            off, off_bak = self.power_down(g)
            self.check(off is not None and off.status == "l" and off_bak == on and on is not None and V.adds(on, off),
                       "power: the shut-down after the resume added the hours since the wake: %s" % off)
        except V.Failure as e:
            self.fail(str(e))
            g.kill()
            off, _ = self.disk_pair(DATA)
        self.figure("boot, suspend, hibernation and power button: %.0f s" % (time.monotonic() - steps))
        steps = time.monotonic()
        self.clock_behind(off)
        self.figure("the clock behind: %.0f s" % (time.monotonic() - steps))
        self.states(off)
        cuts = int(os.environ.get("HOURS_VM_CUTS", "3"))
        self.power_cuts(cuts, seed)
        waiting = time.monotonic()
        second.join()
        history.join()
        self.figure("waited for the second and the history guest: %.0f s" % (time.monotonic() - waiting))
        self.figure("boots: %d, %.0f to %.0f s each to the end of the start-up" % (
            len(self.boot_seconds), min(self.boot_seconds), max(self.boot_seconds)))
        self.figure("whole test: %.0f s" % (time.monotonic() - started))


# The states of the design's table that the test makes on the disk, each
# from the pair a shut-down left (O its switch-off in HOURS.DAT, N the
# switch-on before it in HOURS.BAK, P the record before N, R the heartbeat):
# that shut-down's save cut at one step. The rest of the table is every boot
# (before the save, saved), the power cuts, and the unit tests of
# common/hours_file.cpp.
STATES = [
    # The save cut after its link: HOURS.BAK a second name of HOURS.DAT.
    ("linked", lambda o, n, p, r: [("HOURS.DAT", n), ("HOURS.BAK", "=HOURS.DAT"), ("HOURS.NEW", o)]),
    # Cut before HOURS.NEW's bytes reached the disk: its size, zeros. The
    # record stays running since a switch-on of the boot before.
    ("HOURS.NEW of zeros", lambda o, n, p, r: [("HOURS.DAT", n), ("HOURS.BAK", p), ("HOURS.NEW", bytes(20))]),
    # A switch-on's save (the boot's, a wake-up's) cut once HOURS.NEW was
    # synced, a second after the switch-off: the heartbeat, written before
    # HOURS.NEW, names the new session of the boot before, so this boot
    # finds its switch-off unrecorded.
    ("HOURS.NEW synced, a switch-on's", lambda o, n, p, r: [
        ("HOURS.DAT", o), ("HOURS.BAK", n), ("HOURS.NEW", V.switched(o, "a", V.Record(o).seconds() + 1)),
        ("HOURS.RUN", V.naming(r, V.switched(o, "a", V.Record(o).seconds() + 1)))]),
    # Renamed where the file system has no links.
    ("renamed", lambda o, n, p, r: [("HOURS.DAT", None), ("HOURS.BAK", n), ("HOURS.NEW", o)]),
    # An older version's save, cut in the write of its new HOURS.DAT.
    ("HOURS.DAT short beside HOURS.BAK",
     lambda o, n, p, r: [("HOURS.DAT", o[:9]), ("HOURS.BAK", n), ("HOURS.NEW", None)]),
    # No file holds a whole record: nothing to mend from.
    ("no whole record", lambda o, n, p, r: [("HOURS.DAT", o[:9]), ("HOURS.BAK", None), ("HOURS.NEW", None)]),
]


def unit_seconds(entries, end):
    """Seconds from the journal's "Starting" of a unit to its first message
    that begins with END (or holds it), by the journal's monotonic clock."""
    start = stop = None
    for entry in entries:
        message = entry.get("MESSAGE")
        if not isinstance(message, str):
            continue
        stamp = int(entry["__MONOTONIC_TIMESTAMP"])
        if message.startswith("Starting ") and start is None:
            start = stamp
        elif end in message and start is not None and stop is None:
            stop = stamp
    return None if start is None or stop is None else (stop - start) / 1e6


def wait_sleep_unit(g):
    """Waits in the guest until hours-sleep.service has stopped (its ON ran)."""
    output, status = g.run("vm-wait-stopped hours-sleep.service", 200)
    return status == 0


def wait_text(read, text, timeout, what):
    deadline = time.monotonic() + timeout
    while text not in read():
        if time.monotonic() > deadline:
            raise V.Failure("no %s within %d s" % (what, timeout))
        time.sleep(0.5)


def access_character(build):
    cache = os.path.join(build, "CMakeCache.txt")
    for line in open(cache, encoding="utf-8", errors="replace"):
        if line.startswith("HOURS_ACCESS_CHARACTER:"):
            return line.rstrip("\n").split("=", 1)[1]
    return "#"


def shell_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def on_path(tool):
    folders = os.environ.get("PATH", "").split(":") + ["/usr/sbin", "/sbin"]
    return any(os.access(os.path.join(d, tool), os.X_OK) for d in folders)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: vm_test.py BUILD_DIR")
    build = os.path.abspath(sys.argv[1])
    if os.geteuid() != 0:
        print("SKIP: building the guest's root with mmdebstrap and mke2fs -d needs root")
        return 77
    if not on_path("qemu-system-x86_64"):
        print("SKIP: QEMU cannot start: qemu-system-x86_64 is not installed (package qemu-system-x86)")
        return 77
    for tool, package in (("mmdebstrap", "mmdebstrap"),
                          ("mke2fs", "e2fsprogs"), ("debugfs", "e2fsprogs"), ("e2fsck", "e2fsprogs"),
                          ("mkswap", "util-linux"), ("setpriv", "util-linux"), ("cpack", "cmake")):
        if not on_path(tool):
            print("FAIL: %s is not installed (%s)" % (tool, package))
            return 1
    # Every way out ends the QEMU processes the test started and removes its folder.
    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(number, lambda n, _: sys.exit(128 + n))
    work = tempfile.mkdtemp(prefix="hours-vm-")
    test = Test(build, work)
    try:
        test.run()
    except V.Skip as e:
        print("SKIP: %s" % e)
        return 77
    except V.Failure as e:
        test.fail(str(e))
    finally:
        V.stop_guests(test.guests)
        for g in test.guests:
            if g.process is not None and g.process.returncode not in (0, None, -signal.SIGKILL):
                V.log("%s: QEMU: %s" % (g.name, g.stderr()))
        if test.failures and os.environ.get("HOURS_VM_KEEP"):
            V.log("kept: " + work)
        else:
            V.remove(work)
    for text in test.figures:
        print("figure: " + text)
    print("vm: %d failed" % len(test.failures))
    return 1 if test.failures else 0


if __name__ == "__main__":
    sys.exit(main())
