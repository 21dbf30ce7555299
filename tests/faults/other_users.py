#!/usr/bin/env python3
"""Another user of the machine (uid 65534, started through setpriv) against
the runs of a pair's owner (root here): whatever that user may do without
the right to write the pair, it can neither delay nor stop a run nor make
it read or write anything but the pair it was given.

- readers' locks: flock on the pair's folder and on HOURS.DAT, a read lock
  on HOURS.DAT, all kept: the switches of a boot, a sleep and a shut-down
  end at once, with 0, and are recorded;
- a lock file of their own at HOURS.LCK in a folder that everyone may
  write (1777), locked: passed over, the switches go on at once;
- output held (Ctrl-S at the terminal of a run that only reports): a switch
  beside it ends at once, and the held run ends as alone once let go;
- a lock file of their own at HOURS.LCK passed over: the owner's runs are
  serialised all the same by the lock of the owner's own runtime folder
  (hours-DEV-INO.lck), which a kept lock makes wait;
- another user's case variant of the pair's folder in a shared folder: the
  owner's folder is used by its exact name; without it, the other user's is
  never taken for it, and named exactly it is refused, as is a link of that
  user on the way; another user's Hours.bak beside the pair is left alone;
- another user's files at the names of the pair in a folder 1777: HOURS.DAT
  ends every program with 2, HOURS.BAK is left alone and the save keeps no
  backup, HOURS.NEW (a whole record of theirs) is never put in place and
  stops a save with 5, HOURS.RUN is no heartbeat, HOURS.LOG is neither
  appended to nor read (show_data names it as another user's), the
  switches recorded all the same; none of them is read, written or erased;
- a parent folder that may be passed but not listed (0711): every program
  works for the owner of the data folder below it (uid 65534 here);
- show_data whose output cannot be written (/dev/full): exit 1 and a word;
- a boot whose clock stands behind the switch-off: 255 at once, nothing
  written;
- a DataPath over 255 bytes: no program takes the folder its first 255
  bytes name, and none says that name.

Needs root (the other user is made with setpriv); skipped without.

Usage: other_users.py BUILD_DIR
"""

import fcntl
import os
import select
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faultlib as F  # noqa: E402

SKIP = 77
QUICK = 2.0  # seconds a run may take beside what the other user does (a loaded machine included)

STAMP = (7, 0, 0, 5, 1, 2026)  # an hour before the frozen clock
RUNNING = F.record("a", *STAMP, 10)
OFF = F.record("l", *STAMP, 10)
THEIRS = F.record("l", 6, 6, 6, 6, 6, 2006, 666)
SWITCHED_OFF = F.record("l", *F.CLOCK_STAMP, 11)  # OFF at 8:00 on RUNNING
SWITCHED_ON = F.record("a", *F.CLOCK_STAMP, 11)   # ON at 8:00 after it
BOOT_WORDS = ["OFF", "ON", "OFF", "ON"]  # a shut-down, a boot, a sleep, a wake
CHANGED = {"OFF": SWITCHED_OFF, "ON": SWITCHED_ON}


def chown_nobody(*paths):
    for path in paths:
        os.chown(path, F.NOBODY, F.NOBODY)


def as_nobody(argv):
    subprocess.run(F.as_nobody(argv), check=True)


def keep_as_nobody(argv):
    """A process of the other user that keeps what it took until it is ended
    (one process, so that its end lets go); started when it says "kept"."""
    p = subprocess.Popen(F.as_nobody(argv), stdout=subprocess.PIPE)
    line = p.stdout.readline()
    if b"kept" not in line:
        p.kill()
        p.wait()
        raise RuntimeError("the other user's process did not start: %r" % line)
    return p


def end(process):
    process.kill()
    process.wait()


def switches(build, root, data_path="d/", run=F.run_program):
    """The switches of a shut-down, a boot, a sleep and a wake on RUNNING:
    each must end with 0 at once and record its switch."""
    problems = []
    for word in BOOT_WORDS:
        result = run([build.onoff, word, data_path], cwd=root, stdin=b"")
        if result.code != 0:
            problems.append("onoff %s: exit %r, %r %r" % (word, result.code, result.stdout[-160:], result.stderr[-160:]))
        if result.seconds > QUICK:
            problems.append("onoff %s took %.2f s" % (word, result.seconds))
        now = F.read_or_none(os.path.join(root, data_path, "HOURS.DAT"))
        if now != CHANGED[word]:
            problems.append("after onoff %s HOURS.DAT is %s" % (word, F.describe(now)))
    return problems


def readers_locks(build, work):
    root = F.scratch_in(work, "readers-locks")
    os.chmod(root, 0o755)
    folder = os.path.join(root, "d")
    F.write_pair(folder, RUNNING, OFF)
    dat = os.path.join(folder, "HOURS.DAT")
    keepers = [
        keep_as_nobody(["sh", "-c", 'exec 9<"$1"; flock -s 9; echo kept; exec sleep 60', "sh", folder]),
        keep_as_nobody(["sh", "-c", 'exec 9<"$1"; flock -s 9; echo kept; exec sleep 60', "sh", dat]),
        keep_as_nobody([sys.executable, "-c", "import fcntl, sys, time\n"
                        "f = open(sys.argv[1], 'rb')\n"
                        "fcntl.lockf(f, fcntl.LOCK_SH)\n"
                        "print('kept', flush=True)\n"
                        "time.sleep(60)", dat]),
    ]
    try:
        return switches(build, root)
    finally:
        for k in keepers:
            end(k)


def planted_lock_file(build, work):
    """The pair in a folder that everyone may write; the other user's own lock
    file at HOURS.LCK, for them alone or for everyone, kept locked."""
    problems = []
    for mode in (0o600, 0o666):
        root = F.scratch_in(work, "planted-lock-%o" % mode)
        os.chmod(root, 0o755)
        folder = os.path.join(root, "d")
        F.write_pair(folder, RUNNING, OFF)
        os.chmod(folder, 0o1777)
        lock = os.path.join(folder, "HOURS.LCK")
        keeper = keep_as_nobody([sys.executable, "-c", "import fcntl, os, sys, time\n"
                                 "fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, int(sys.argv[2], 8))\n"
                                 "os.fchmod(fd, int(sys.argv[2], 8))\n"
                                 "fcntl.flock(fd, fcntl.LOCK_EX)\n"
                                 "print('kept', flush=True)\n"
                                 "time.sleep(60)", lock, "%o" % mode])
        try:
            problems += ["lock file %o: %s" % (mode, p) for p in switches(build, root)]
            if mode == 0o600:
                problems += own_lock_serialises(build, root, folder)
        finally:
            end(keeper)
        st = os.lstat(lock)
        if st.st_uid != F.NOBODY or st.st_size != 0:
            problems.append("lock file %o: the other user's lock file was changed (uid %d, %d bytes)"
                            % (mode, st.st_uid, st.st_size))
    return problems


def own_lock_serialises(build, root, folder):
    """The folder's lock file is another user's: the run locked its user's
    own, in the runtime folder of this script, named after the folder's
    device and inode. Kept by another run of that user, it holds a switch
    10 s and ends it with 6, nothing written."""
    problems = []
    st = os.stat(folder)
    own = os.path.join(F.RUNTIME_FOLDER, "hours-%x-%x.lck" % (st.st_dev, st.st_ino))
    if not os.path.isfile(own):
        return ["no lock of the owner's own in the runtime folder: %s" % sorted(os.listdir(F.RUNTIME_FOLDER))]
    before = F.read_or_none(os.path.join(folder, "HOURS.DAT"))
    with open(own, "rb") as kept:
        fcntl.flock(kept, fcntl.LOCK_EX)
        result = F.run_program([build.onoff, "OFF", "d/"], cwd=root, stdin_file=os.devnull, timeout=30)
    busy = b"\x07 HOURS.DAT is in use by another program !!!  Nothing was saved.\x07"
    if result.code != 6 or not result.stdout.rstrip(b"\r\n").endswith(busy) or result.seconds < 12:
        problems.append("OFF while the owner's own lock is kept: exit %r after %.1f s, %r" % (
            result.code, result.seconds, result.stdout[-160:]))
    if F.read_or_none(os.path.join(folder, "HOURS.DAT")) != before:
        problems.append("OFF while the owner's own lock is kept wrote HOURS.DAT")
    return problems


def output_held(build, work):
    """onoff ON on a running record reports only; its terminal output is
    held by Ctrl-S. A shut-down's OFF beside it ends at once; Ctrl-Q lets the
    report out, and the run ends as alone."""
    problems = []
    root = F.scratch_in(work, "output-held")
    F.write_pair(os.path.join(root, "d"), RUNNING, OFF)
    master, slave = os.openpty()
    os.write(master, b"\x13")  # Ctrl-S: the terminal holds what is written to it
    time.sleep(0.1)
    held = F.start_program([build.onoff, "ON", "d/"], root, stdin=slave, stdout=slave, stderr=slave)
    os.close(slave)
    try:
        time.sleep(1.0)
        if select.select([master], [], [], 0)[0]:
            problems.append("the output was not held: %r" % os.read(master, 4096))
        if held.poll() is not None:
            problems.append("the run with its output held ended (%r) before it was let go" % held.returncode)
        off = F.run_program([build.onoff, "OFF", "d/"], cwd=root, stdin_file=os.devnull)
        if off.code != 0 or off.seconds > QUICK:
            problems.append("OFF beside the held run: exit %r after %.2f s, %r" % (off.code, off.seconds,
                                                                                  off.stdout[-120:]))
        if F.read_or_none(os.path.join(root, "d", "HOURS.DAT")) != SWITCHED_OFF:
            problems.append("the switch-off was not recorded")
        os.write(master, b"\x11")  # Ctrl-Q
        out = b""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            ready = select.select([master], [], [], 0.2)[0]
            if ready:
                try:
                    chunk = os.read(master, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                out += chunk
            elif held.poll() is not None:
                break
        code = held.wait(timeout=10)
        if code != 0 or b"This computer has been working since 7:00.00 already." not in out:
            problems.append("the held run, let go: exit %r, %r" % (code, out[-200:]))
        if F.read_or_none(os.path.join(root, "d", "HOURS.DAT")) != SWITCHED_OFF:
            problems.append("the held run changed the pair")
    finally:
        if held.poll() is None:
            held.kill()
            held.wait()
        os.close(master)
    return problems


def case_variants(build, work):
    """In a folder that everyone may write (1777): the owner's hours/ and the
    other user's HOURS/ with a pair of theirs. DataPath shared/hours/ is the
    owner's folder; without it, the other user's is never used."""
    problems = []
    root = F.scratch_in(work, "case-variants")
    os.chmod(root, 0o755)
    shared = os.path.join(root, "shared")
    os.mkdir(shared)
    os.chmod(shared, 0o1777)
    theirs = os.path.join(shared, "HOURS")
    as_nobody(["mkdir", theirs])
    F.write_pair(theirs, THEIRS, THEIRS)
    chown_nobody(os.path.join(theirs, "HOURS.DAT"), os.path.join(theirs, "HOURS.BAK"))
    own = os.path.join(shared, "hours")
    F.write_pair(own, RUNNING, OFF)

    def theirs_untouched(what):
        names = sorted(os.listdir(theirs))
        pair = [F.read_or_none(os.path.join(theirs, n)) for n in ("HOURS.DAT", "HOURS.BAK")]
        if names != ["HOURS.BAK", "HOURS.DAT"] or pair != [THEIRS, THEIRS]:
            problems.append("%s: the other user's folder holds %s, its pair %s" % (
                what, names, [F.describe(p) for p in pair]))

    off = F.run_program([build.onoff, "OFF", "shared/hours/"], cwd=root)
    if off.code != 0 or F.read_or_none(os.path.join(own, "HOURS.DAT")) != SWITCHED_OFF:
        problems.append("OFF on the owner's folder: exit %r, %r" % (off.code, off.stdout[-160:]))
    if b"6:06" in off.stdout:
        problems.append("OFF reported the other user's stamp")
    if build.show_data:
        shown = F.run_program([build.show_data, "--json", "shared/hours/"], cwd=root)
        if shown.code != 0 or b'"total_hours": 11' not in shown.stdout:
            problems.append("show_data on the owner's folder: exit %r, %r" % (shown.code, shown.stdout[:200]))
    theirs_untouched("with the owner's folder")
    F.remove(own)
    for word in ("OFF", "ON"):
        result = F.run_program([build.onoff, word, "shared/hours/"], cwd=root)
        if result.code != 2 or not result.stdout.rstrip(b"\r\n").endswith(F.LONG_INVALID_PATH):
            problems.append("onoff %s without the owner's folder: exit %r, %r" % (word, result.code,
                                                                                 result.stdout[-160:]))
    if build.show_data:
        shown = F.run_program([build.show_data, "--json", "shared/hours/"], cwd=root)
        if shown.code != 2 or b"666" in shown.stdout:
            problems.append("show_data without the owner's folder: exit %r, %r" % (shown.code, shown.stdout[:200]))
    fix = F.run_program([build.fix_data, "shared/hours/"], cwd=root, stdin=build.access.encode() + b"\n" * 9)
    if fix.code != 2:
        problems.append("fix_data without the owner's folder: exit %r" % fix.code)
    # Named exactly, the other user's folder in the shared one is refused,
    # and so is that user's link on the way to a folder of the owner's.
    elsewhere = os.path.join(root, "elsewhere")
    F.write_pair(elsewhere, RUNNING, OFF)
    as_nobody(["ln", "-s", elsewhere, os.path.join(shared, "link")])
    for data_path, why in (("shared/HOURS/", "it belongs to another user"),
                           ("shared/link/", "another user's link is on the way")):
        message = ("\x07 The folder %s is refused for HOURS.DAT: %s !!!\x07" % (data_path, why)).encode()
        for argv, keys in (([build.onoff, "OFF", data_path], b""), ([build.new_data, data_path], b"Y"),
                           ([build.fix_data, data_path], build.access.encode() + b"\n" * 9)):
            result = F.run_program(argv, cwd=root, stdin=keys)
            # A message longer than the 80 columns goes on in the next row.
            if result.code != 2 or not result.stdout.replace(b"\r\n", b"").endswith(message):
                problems.append("%s %s: exit %r, %r" % (os.path.basename(argv[0]), data_path, result.code,
                                                        result.stdout[-160:]))
        if build.show_data:
            shown = F.run_program([build.show_data, data_path], cwd=root)
            if shown.code != 2 or ("the folder is refused for HOURS.DAT: " + why).encode() not in shown.stderr:
                problems.append("show_data %s: exit %r, %r" % (data_path, shown.code, shown.stderr[-160:]))
    theirs_untouched("without the owner's folder")
    if [F.read_or_none(os.path.join(elsewhere, n)) for n in ("HOURS.DAT", "HOURS.BAK")] != [RUNNING, OFF] or \
            F.other_files(elsewhere):
        problems.append("the folder behind the other user's link was written: %s" % sorted(os.listdir(elsewhere)))
    return problems


def planted_backup(build, work):
    """The other user's Hours.bak beside the pair in a folder that everyone
    may write: the switch goes on as it does without it (recorded in HOURS.DAT
    and HOURS.BAK; without a HOURS.BAK of the owner's there is nothing to
    erase), and Hours.bak stays as it was."""
    problems = []
    for own_backup, code, pair_after in ((OFF, 0, [SWITCHED_OFF, RUNNING]), (None, 0, [SWITCHED_OFF, RUNNING])):
        what = "with" if own_backup else "without"
        root = F.scratch_in(work, "planted-backup-" + what)
        os.chmod(root, 0o755)
        folder = os.path.join(root, "d")
        F.write_pair(folder, RUNNING, own_backup)
        os.chmod(folder, 0o1777)
        planted = os.path.join(folder, "Hours.bak")
        as_nobody(["sh", "-c", 'printf planted >"$1"', "sh", planted])
        off = F.run_program([build.onoff, "OFF", "d/"], cwd=root)
        pair = [F.read_or_none(os.path.join(folder, n)) for n in ("HOURS.DAT", "HOURS.BAK")]
        if off.code != code or pair != pair_after or b"So far I had11.0 hours of work." not in off.stdout:
            problems.append("%s a HOURS.BAK of the owner's: exit %r, pair %s, %r" % (
                what, off.code, [F.describe(p) for p in pair], off.stdout[-160:]))
        if F.read_or_none(planted) != b"planted" or os.lstat(planted).st_uid != F.NOBODY:
            problems.append("%s a HOURS.BAK of the owner's: the other user's Hours.bak was changed" % what)
    return problems


def others_files_at_the_names(build, work):
    """A folder 1777 of root's with the owner's pair; at one name of the pair
    a file of the other user's instead: HOURS.DAT (the owner's gone), or
    beside the owner's pair HOURS.BAK (the owner's gone), HOURS.NEW holding a
    whole record of theirs, a true heartbeat of theirs at HOURS.RUN, or a log
    of theirs at HOURS.LOG that claims hours the owner never had."""
    problems = []
    others_dat = b"\x07 HOURS.DAT belongs to another user !!!  Nothing was read or written.\x07"
    others_new = b"\x07 HOURS.NEW belongs to another user !!!  Nothing was saved.\x07"
    no_backup = b"HOURS.BAK belongs to another user: no backup was kept.\r\n"
    fix_keys = build.access.encode() + b"\n" * 7 + b"+1\n\n"
    # A heartbeat as a switch-on writes it, for the other user to plant.
    sample = F.scratch_in(work, "heartbeat")
    F.write_pair(sample, OFF, OFF)
    made = F.run_program([build.onoff, "ON", sample + "/"], cwd=sample, stdin_file=os.devnull)
    heartbeat = F.read_or_none(os.path.join(sample, "HOURS.RUN"))
    if made.code != 0 or not heartbeat:
        return ["no heartbeat to plant: exit %r, %r" % (made.code, made.stdout[-160:])]
    # name | what of the owner's stands beside it | the run | its keys | exit code | what the output ends
    # with or holds | HOURS.DAT after (None: as it was)
    rows = [
        ("HOURS.DAT", "BAK", "onoff OFF", b"", 2, others_dat, None),
        ("HOURS.DAT", "BAK", "onoff ON", b"", 2, others_dat, None),
        ("HOURS.DAT", "BAK", "fix_data", fix_keys, 2, others_dat, None),
        ("HOURS.DAT", "BAK", "new_data", b"Y", 2, others_dat, None),
        ("HOURS.DAT", "BAK", "show_data", b"", 2, b"HOURS.DAT belongs to another user", None),
        ("HOURS.BAK", "DAT", "onoff OFF", b"", 0, no_backup, SWITCHED_OFF),
        ("HOURS.BAK", "DAT", "new_data", b"Y", 0, b"(Y/N) Y\r\n", F.record("a", *F.CLOCK_STAMP, 0)),
        ("HOURS.NEW", "pair", "onoff OFF", b"", 5, others_new, None),
        ("HOURS.NEW", "pair", "onoff ON", b"", 0, b"This computer has been working since 7:00.00 already.", None),
        ("HOURS.NEW", "pair", "fix_data", fix_keys, 5, others_new, None),
        ("HOURS.NEW", "pair", "new_data", b"Y", 2, others_new, None),
        ("HOURS.NEW", "pair", "show_data", b"", 0, b'"mend_pending": null', None),
        ("HOURS.RUN", "pair", "show_data", b"", 0, b'"last_seen": null', None),
        ("HOURS.RUN", "pair", "onoff OFF", b"", 0, b"So far I had11.0 hours of work.", SWITCHED_OFF),
        ("HOURS.LOG", "pair", "onoff OFF", b"", 0, b"So far I had11.0 hours of work.", SWITCHED_OFF),
        ("HOURS.LOG", "pair", "new_data", b"Y", 0, b"(Y/N) Y\r\n", F.record("a", *F.CLOCK_STAMP, 0)),
        ("HOURS.LOG", "pair", "show_data", b"", 0, b'"state": "foreign"', None),
    ]
    their_log = b"utc,offset,event,seconds,total_hours\n2026-01-05T06:00:00Z,+00:00,on,0,99999.0000\n"
    planted_content = {"HOURS.DAT": THEIRS, "HOURS.BAK": THEIRS, "HOURS.NEW": THEIRS, "HOURS.RUN": heartbeat,
                       "HOURS.LOG": their_log}
    commands = {"onoff OFF": [build.onoff, "OFF", "d/"], "onoff ON": [build.onoff, "ON", "d/"],
                "fix_data": [build.fix_data, "d/"], "new_data": [build.new_data, "d/"],
                "show_data": [build.show_data, "--json", "d/"]}
    for name, beside, program, keys, code, shows, dat_after in rows:
        if program == "show_data" and not build.show_data:
            continue
        what = "another user's %s, %s" % (name, program)
        root = F.scratch_in(work, what)
        os.chmod(root, 0o755)
        folder = os.path.join(root, "d")
        F.write_pair(folder, RUNNING if beside != "BAK" else None, OFF if beside != "DAT" else None)
        os.chmod(folder, 0o1777)
        planted = os.path.join(folder, name)
        as_nobody([sys.executable, "-c", "import sys; open(sys.argv[1], 'xb').write(bytes.fromhex(sys.argv[2]))",
                   planted, planted_content[name].hex()])
        before = F.read_or_none(os.path.join(folder, "HOURS.DAT")) if name != "HOURS.DAT" else None
        result = F.run_program(commands[program], cwd=root, stdin=keys)
        out = result.stderr if program == "show_data" and code else result.stdout
        if result.code != code or shows not in out[-200:]:
            problems.append("%s: exit %r, %r" % (what, result.code, out[-200:]))
        if F.read_or_none(planted) != planted_content[name] or os.lstat(planted).st_uid != F.NOBODY:
            problems.append("%s: the other user's file was changed" % what)
        if name != "HOURS.DAT":
            now = F.read_or_none(os.path.join(folder, "HOURS.DAT"))
            if now != (dat_after or before):
                problems.append("%s: HOURS.DAT is %s" % (what, F.describe(now)))
        if name != "HOURS.NEW" and os.path.lexists(os.path.join(folder, "HOURS.NEW")):
            problems.append("%s: a HOURS.NEW was left" % what)
    return problems


def parent_not_listed(build, work):
    """p/ is root's, 0711: it may be passed, not listed. Its d/ and e/ are
    uid 65534's, who runs every program on p/d/ (and new_data on p/e/)."""
    problems = []
    root = F.scratch_in(work, "parent-0711")
    os.chmod(root, 0o755)
    parent = os.path.join(root, "p")
    os.mkdir(parent)
    folder, fresh = os.path.join(parent, "d"), os.path.join(parent, "e")
    F.write_pair(folder, RUNNING, OFF)
    os.mkdir(fresh)
    chown_nobody(folder, fresh, os.path.join(folder, "HOURS.DAT"), os.path.join(folder, "HOURS.BAK"))
    os.chmod(parent, 0o711)

    def nobody_run(argv, cwd, stdin=b""):
        return F.run_as_nobody(argv, cwd=cwd, stdin=stdin)

    problems += switches(build, root, "p/d/", run=nobody_run)
    runs = [("fix_data", [build.fix_data, "p/d/"], build.access.encode() + b"\n" * 7 + b"+1\n\n"),
            ("new_data", [build.new_data, "p/e/"], b"Y")]
    if build.show_data:
        runs.insert(0, ("show_data", [build.show_data, "--json", "p/d/"], b""))
    for name, argv, keys in runs:
        result = nobody_run(argv, root, keys)
        if result.code != 0:
            problems.append("%s below a parent 0711: exit %r, %r %r" % (name, result.code, result.stdout[-160:],
                                                                        result.stderr[-160:]))
    if F.read_or_none(os.path.join(fresh, "HOURS.DAT")) is None:
        problems.append("new_data made no HOURS.DAT below the parent 0711")
    return problems


def show_data_output_lost(build, work):
    problems = []
    if not build.show_data:
        return problems
    root = F.scratch_in(work, "output-lost")
    F.write_pair(os.path.join(root, "d"), RUNNING, OFF)
    for words in (["d/"], ["--json", "d/"], ["--openmetrics", "d/"]):
        command = ["sh", "-c", 'exec "$@" >/dev/full', "sh", build.show_data] + words
        result = F.run_program(command, cwd=root)
        if result.code != 1 or b"show_data: the output could not be written" not in result.stderr:
            problems.append("show_data %s >/dev/full: exit %r, %r" % (" ".join(words), result.code,
                                                                     result.stderr[-160:]))
    return problems


def boot_with_clock_behind(build, work):
    """A boot without a keyboard whose clock (2000, a dead clock battery)
    stands behind the switch-off: 255 at once, the pair as it was."""
    problems = []
    for clock in ("2000-01-01 00:00:10", "2026-01-05 06:59:59"):
        root = F.scratch_in(work, "clock-behind")
        F.write_pair(os.path.join(root, "d"), OFF, RUNNING)
        result = F.run_program([build.onoff, "ON", "d/"], cwd=root, stdin_file=os.devnull, clock=clock)
        pair = [F.read_or_none(os.path.join(root, "d", n)) for n in ("HOURS.DAT", "HOURS.BAK")]
        if result.code != 255 or b"Are you sure that the time is" not in result.stdout:
            problems.append("clock %s: exit %r, %r" % (clock, result.code, result.stdout[-200:]))
        if result.seconds > QUICK:
            problems.append("clock %s: the boot waited %.2f s" % (clock, result.seconds))
        if pair != [OFF, RUNNING]:
            problems.append("clock %s: the pair is %s" % (clock, [F.describe(p) for p in pair]))
    return problems


def data_path_too_long(build, work):
    """The first 255 bytes of the DataPath name a folder with a pair: no
    program takes it, and none quotes the cut path."""
    problems = []
    root = F.scratch_in(work, "long-path")
    cut = "/".join(["q"] * 128)  # 255 bytes: q/q/.../q
    F.write_pair(os.path.join(root, cut), RUNNING, OFF)
    long_path = cut + "/more/than/255/bytes/"
    runs = [("onoff OFF", [build.onoff, "OFF", long_path], b"", 2),
            ("fix_data", [build.fix_data, long_path], build.access.encode() + b"\n" * 9, 2)]
    if build.show_data:
        runs.append(("show_data", [build.show_data, long_path], b"", 2))
    for name, argv, keys, code in runs:
        result = F.run_program(argv, cwd=root, stdin=keys)
        if result.code != code:
            problems.append("%s: exit %r, expected %d: %r" % (name, result.code, code, result.stdout[-160:]))
        if (cut[:40] + "/").encode() in result.stdout + result.stderr.replace(long_path.encode(), b""):
            problems.append("%s named the cut path: %r %r" % (name, result.stdout[-300:], result.stderr[-300:]))
    if F.read_or_none(os.path.join(root, cut, "HOURS.DAT")) != RUNNING:
        problems.append("the folder of the cut path was written")
    return problems


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = F.Build(sys.argv[1])
    if os.geteuid() != 0:
        print("SKIP: another user (uid %d) is made with setpriv, which needs root; not root here" % F.NOBODY)
        return SKIP
    tally = F.Tally("another user")
    with F.scratch_folder("hours-other-users-") as work:
        os.chmod(work, 0o755)  # uid 65534 must reach the folders inside, and the programs
        build = F.ProgramsForEveryone(build, os.path.join(work, "programs"))
        cases = [
            ("readers' locks kept by another user", readers_locks),
            ("another user's lock file in a shared folder", planted_lock_file),
            ("the output of a run held at its terminal", output_held),
            ("another user's case variant of the folder", case_variants),
            ("another user's Hours.bak beside the pair", planted_backup),
            ("another user's files at the names of the pair", others_files_at_the_names),
            ("a parent that may be passed but not listed", parent_not_listed),
            ("show_data's output that cannot be written", show_data_output_lost),
            ("a boot with the clock behind the switch-off", boot_with_clock_behind),
            ("a DataPath over 255 bytes", data_path_too_long),
        ]
        results = F.parallel(lambda c: c[1](build, work), cases)
        for (name, _), problems in zip(cases, results):
            tally.add(name, problems, "passed" if not problems else None)
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
