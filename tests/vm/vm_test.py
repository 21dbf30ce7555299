#!/usr/bin/env python3
"""The package on a real kernel: a virtual machine (QEMU, the processor
emulated) boots a Debian guest with the package installed and set up as the
README tells a user, and is switched off, put to sleep, hibernated, booted
with its clock behind and cut from its power. Every step is checked in the
bytes of the pair (HOURS.DAT, HOURS.BAK) and in the guest's journal.

  set-up     the package installed with apt in the guest; where the package
             has not made the pair and enabled the services itself, the
             README's steps at the guest's terminal (new_data answering Y,
             systemctl enable --now hours-onoff.service)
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
  cuts       while the guest switches and edits a pair in a loop, QEMU is
             killed (SIGKILL, by its pid) at a random moment, every second
             time on a disk slowed by QEMU's I/O throttling; the disk, read
             offline, holds the pair in one of the states an interrupted save
             may leave, and every run the loop logged as done is in it

The guest's disk is read offline from a copy (e2fsck replays its journal,
debugfs reads the files), or in the running guest through its terminal.

HOURS_VM_CUTS: the number of power cuts (3); HOURS_VM_SEED: the seed of their
moments (a new one each run, printed). Exits 77 (skipped) when not root, when
the package mirror cannot be reached or when QEMU cannot start.

Usage: vm_test.py BUILD_DIR
"""

import datetime
import os
import random
import re
import signal
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vmlib as V  # noqa: E402

DATA = "/var/lib/hours/"
CUT_DATA = "/var/lib/hours-cut/"
CUT_LOG = "/var/lib/hours-cut.log"
WORKER = "worker"
WORKER_DATA = "/home/%s/hours/" % WORKER
SLOW_DISK_WRITES = 20  # a second, on the slow disk of every second power cut
ASLEEP = 8  # seconds the test leaves the guest asleep, or hibernated, before waking it
UTC = datetime.timezone.utc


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

    def guest(self, name, rtc="base=utc"):
        g = V.Guest(self.work, name, self.image, self.kernel, self.initrd, self.swap, rtc=rtc)
        self.guests.append(g)
        return g.start(first=len(self.guests) == 1)

    def boot(self, name, rtc="base=utc"):
        """Boots the guest to root's shell, and waits for the end of its
        start-up (degraded counts: a failed unit is for the steps to judge)."""
        g = self.guest(name, rtc)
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
        return self.disk_pair(DATA)

    def disk_pair(self, folder):
        """The pair of FOLDER from a copy of the guest's disk: (HOURS.DAT,
        HOURS.BAK) as records (None where missing or no record)."""
        names = [folder + "HOURS.DAT", folder + "HOURS.BAK"]
        code, files, _ = V.read_disk(self.image, self.work, names)
        if code >= 4:
            self.fail("e2fsck found errors it could not correct (exit status %d)" % code)
        return tuple(V.record_or_none(files[n]) if files[n] is not None else None for n in names)

    def guest_pair(self, g, folder):
        files = g.pair(folder)
        return tuple(V.record_or_none(files[n]) if n in files else None for n in ("HOURS.DAT", "HOURS.BAK"))

    # -- the steps

    def set_up(self):
        g = self.boot("set-up")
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
        g = self.boot("clock", rtc="base=" + behind.strftime("%Y-%m-%dT%H:%M:%S"))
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
        g.must("systemctl start hours-onoff.service")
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

    # -- power cuts

    def power_cuts(self, count, seed):
        rng = random.Random(seed)
        tally = {}
        access = access_character(self.build)
        start = time.monotonic()
        for cut in range(1, count + 1):
            name = "cut%d" % cut
            try:
                g = self.boot(name)
                if cut == 1:
                    g.must("mkdir -p " + CUT_DATA)
                    g.start_command("new_data " + CUT_DATA)
                    g.answer("Do you want to create the file %sHOURS.DAT ? (Y/N) " % CUT_DATA, "Y")
                    g.finish()
                g.start_command("vm-switch-loop %s %s %s" % (CUT_DATA, shell_quote(access), CUT_LOG))
                g.expect(r"round 1\n", 300, "the loop's first round")
                # Every second cut on a slow disk: a save's flushes then take
                # most of a run, and a cut falls inside a save more often.
                slow = cut % 2 == 0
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
                continue
            names = [CUT_DATA + "HOURS.DAT", CUT_DATA + "HOURS.BAK", CUT_LOG]
            code, files, listing = V.read_disk(self.image, self.work, names, [CUT_DATA])
            state, problems = V.cut_state(files[CUT_LOG] or b"", files[names[0]], files[names[1]],
                                          listing[CUT_DATA], cut_at)
            if code >= 4:
                problems.append("e2fsck found errors it could not correct (exit status %d)" % code)
            tally[state] = tally.get(state, 0) + 1
            self.check(not problems, "%s: SIGKILL to QEMU pid %d %.2f s into the loop%s: %s (e2fsck %d)" % (
                name, pid, delay, " on the slow disk" if slow else "", state, code), "; ".join(problems))
        if count:
            self.figure("power cuts: %d in %.0f s, seed %s: %s" % (
                count, time.monotonic() - start, seed, ", ".join("%s %d" % kv for kv in sorted(tally.items()))))

    # -- the whole

    def run(self):
        started = time.monotonic()
        self.image, self.kernel, self.initrd, self.deb = V.build_image(self.build, self.work)
        self.swap = V.make_swap(self.work)
        self.figure("the guest built (mmdebstrap, mke2fs -d, cpack): %.0f s" % (time.monotonic() - started))
        steps = time.monotonic()
        off = self.set_up()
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
        self.figure("set-up, boot, suspend, hibernation and power button: %.0f s" % (time.monotonic() - steps))
        steps = time.monotonic()
        self.clock_behind(off)
        self.figure("the clock behind: %.0f s" % (time.monotonic() - steps))
        cuts = int(os.environ.get("HOURS_VM_CUTS", "3"))
        seed = os.environ.get("HOURS_VM_SEED") or str(random.SystemRandom().randrange(10 ** 6))
        self.power_cuts(cuts, seed)
        self.figure("boots: %d, %.0f to %.0f s each to the end of the start-up" % (
            len(self.boot_seconds), min(self.boot_seconds), max(self.boot_seconds)))
        self.figure("whole test: %.0f s" % (time.monotonic() - started))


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
                          ("mkswap", "util-linux"), ("cpack", "cmake")):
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
