#!/usr/bin/env python3
"""A really full disk and a read-only file system, without root on the host:
each case runs inside `unshare -rm` (a user and a mount namespace), mounts a
small tmpfs filled to its last block (or to its last inode), or a read-only
bind mount, puts the pair there, runs onoff, fix_data, new_data or show_data
on it and copies what is left of the pair out before the namespace ends.

A save writes its record into HOURS.NEW before it changes anything of the
pair, so a full disk stops fix_data and new_data there (run-time stop 101),
the pair as it was and no HOURS.NEW left; onoff's save erases HOURS.BAK,
which it replaces anyway, for the room, and records the switch. On a
read-only file system a run that only reads works (onoff ON on a running
record, show_data, fix_data up to its save), and a save stops with 150 at
its first write.

Each case gives the exit code, the message or the run-time stop number and
its place, and the state of the pair afterwards.

Usage: mount_faults.py BUILD_DIR
"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faultlib as F  # noqa: E402

OLD_STAMP = (6, 0, 0, 5, 1, 2026)
OFF_STAMP = (20, 0, 0, 4, 1, 2026)
RUNNING = F.record("a", *OLD_STAMP, 10)
STOPPED = F.record("l", *OFF_STAMP, 10)

# The mounts, as shell; $CASE is the case's folder on the host, the program
# runs in $ROOT with the words given (the pair is in $ROOT/d).
FULL_TMPFS = r'''
ROOT="$CASE/mnt"
mount -t tmpfs -o size=256k,mode=0755 tmpfs "$ROOT"
mkdir "$ROOT/d" "$ROOT/keep"
cp -a "$CASE/stage/." "$ROOT/d/"
dd if=/dev/zero of="$ROOT/keep/fill" bs=4096 2>/dev/null || true
[ "$(df --output=avail "$ROOT" | tail -1 | tr -d ' ')" = 0 ] || { echo "tmpfs not full" >&2; exit 97; }
'''
NO_INODES = r'''
ROOT="$CASE/mnt"
mount -t tmpfs -o size=4m,nr_inodes=64,mode=0755 tmpfs "$ROOT"
mkdir "$ROOT/d" "$ROOT/keep"
cp -a "$CASE/stage/." "$ROOT/d/"
i=0; while touch "$ROOT/keep/i$i" 2>/dev/null; do i=$((i+1)); done
[ "$(df --output=iavail "$ROOT" | tail -1 | tr -d ' ')" = 0 ] || { echo "inodes left" >&2; exit 97; }
'''
READ_ONLY = r'''
ROOT="$CASE/mnt"
cp -a "$CASE/stage/." "$ROOT/d/"
mount --bind "$ROOT/d" "$ROOT/d"
mount -o remount,bind,ro "$ROOT/d"
touch "$ROOT/d/probe" 2>/dev/null && { echo "not read-only" >&2; exit 97; }
'''
# The folder read-only, HOURS.DAT in it a writable file mounted over it.
READ_ONLY_FOLDER = READ_ONLY + r'''
cp "$CASE/stage/HOURS.DAT" "$CASE/rw-dat"
mount --bind "$CASE/rw-dat" "$ROOT/d/HOURS.DAT"
'''
RUN = r'''
cd "$ROOT"
set +e
"$@" < "$CASE/keys" > "$CASE/out" 2> "$CASE/err"
echo $? > "$CASE/code"
set -e
mkdir -p "$CASE/result"
cp -a "$ROOT/d/." "$CASE/result/" 2>/dev/null || true
'''


class Case:
    """shows: the message that ends the output, or the run-time stop line
    (its number and place, "101 0023"); also: what the output holds as well."""

    def __init__(self, name, mount, program, words, keys, dat, bak, new, code, shows, state, also=None):
        self.name, self.mount, self.program, self.words, self.keys = name, mount, program, words, keys
        self.dat, self.bak, self.new, self.code, self.shows, self.state = dat, bak, new, code, shows, state
        self.also = also


def cases(build):
    off_new = F.record("l", *F.CLOCK_STAMP, 12)
    on_new = F.record("a", *F.CLOCK_STAMP, 10)
    fresh = F.record("a", *F.CLOCK_STAMP, 0)
    fix_keys = build.access.encode() + b"\n" * 7 + b"+1\n\n"
    fixed = F.record("l", *OFF_STAMP, 11)
    on, fix, new = build.onoff, build.fix_data, build.new_data
    long_msg, short_msg = F.LONG_INVALID_PATH, F.SHORT_INVALID_PATH
    unchanged = ("old DAT", "old BAK")
    shown_record = b"  total working hours: 10.0\r\n"
    cases = [
        # A full disk: HOURS.NEW is created, its write finds no block; the
        # save erases HOURS.BAK, which it replaces anyway, to make room, and
        # writes HOURS.NEW again: the switch is recorded.
        Case("full disk, onoff OFF", FULL_TMPFS, on, ["OFF", "d/"], b"", RUNNING, STOPPED, off_new,
             0, b"So far I had12.0 hours of work.", ("new", "old DAT")),
        Case("full disk, onoff ON", FULL_TMPFS, on, ["ON", "d/"], b"", STOPPED, RUNNING, on_new,
             0, b"So far I had10.0 hours of work.", ("new", "old DAT")),
        # fix_data and new_data replace nothing that they may take first: the
        # person is told, and nothing changes.
        Case("full disk, fix_data", FULL_TMPFS, fix, ["d/"], fix_keys, STOPPED, RUNNING, fixed,
             101, "101 0031", unchanged),
        Case("full disk, new_data over the pair", FULL_TMPFS, new, ["d/"], b"Y", STOPPED, RUNNING, fresh,
             101, "101 0040", unchanged),
        Case("full disk, new_data in an empty folder", FULL_TMPFS, new, ["d/"], b"Y", None, None, fresh,
             101, "101 0040", ("missing", "missing")),
        # No inode left: HOURS.NEW cannot be created, nothing changes.
        Case("no inode left, new_data in an empty folder", NO_INODES, new, ["d/"], b"Y", None, None, fresh,
             2, short_msg, ("missing", "missing")),
        Case("no inode left, new_data beside HOURS.DAT alone", NO_INODES, new, ["d/"], b"Y", STOPPED, None,
             fresh, 2, short_msg, ("old DAT", "missing")),
        Case("no inode left, onoff OFF", NO_INODES, on, ["OFF", "d/"], b"", RUNNING, STOPPED, off_new,
             0, b"So far I had12.0 hours of work.", ("new", "old DAT")),
        Case("no inode left, fix_data", NO_INODES, fix, ["d/"], fix_keys, STOPPED, RUNNING, fixed,
             101, "101 0030", unchanged),
        # A read-only file system: what only reads works; a save stops at its first write.
        Case("read-only, onoff OFF", READ_ONLY, on, ["OFF", "d/"], b"", RUNNING, STOPPED, off_new,
             150, "150 0022", unchanged, also=b"The computer has been working since 6:00.00."),
        Case("read-only, onoff ON while running", READ_ONLY, on, ["ON", "d/"], b"", RUNNING, STOPPED, off_new,
             0, b"So far I had12.0 hours of work.", unchanged,
             also=b"This computer has been working since 6:00.00 already."),
        Case("read-only, onoff ON while off", READ_ONLY, on, ["ON", "d/"], b"", STOPPED, RUNNING, on_new,
             150, "150 0022", unchanged, also=b"The computer has been turned off at 20:00.00 on 1-4-2026."),
        Case("read-only, fix_data", READ_ONLY, fix, ["d/"], fix_keys, STOPPED, RUNNING, fixed,
             150, "150 0030", unchanged, also=shown_record),
        Case("read-only, new_data", READ_ONLY, new, ["d/"], b"Y", STOPPED, RUNNING, fresh,
             2, short_msg, unchanged),
        Case("read-only, new_data in an empty folder", READ_ONLY, new, ["d/"], b"Y", None, None, fresh,
             2, short_msg, ("missing", "missing")),
        # A read-only folder with a writable HOURS.DAT: the load works, HOURS.NEW cannot be made.
        Case("read-only folder, writable HOURS.DAT, onoff OFF", READ_ONLY_FOLDER, on, ["OFF", "d/"], b"",
             RUNNING, STOPPED, off_new, 150, "150 0022", unchanged),
    ]
    if build.show_data:
        cases.append(Case("read-only, show_data", READ_ONLY, build.show_data, ["d/"], b"", RUNNING, STOPPED,
                          off_new, 0, b"With it:       12.0 hours\n", unchanged,
                          also=b"Status:        running\nSwitched on:   6:00.00 on 1-5-2026\n"))
    return cases


def check(case, work):
    case_dir = os.path.join(work, "".join(c if c.isalnum() else "-" for c in case.name))
    os.makedirs(os.path.join(case_dir, "mnt", "d"))
    F.write_pair(os.path.join(case_dir, "stage"), case.dat, case.bak)
    with open(os.path.join(case_dir, "keys"), "wb") as f:
        f.write(case.keys)
    script = 'CASE="%s"\n' % case_dir + case.mount + RUN
    result = F.run_program([case.program] + case.words, cwd=case_dir, mount_script=script, timeout=120)
    problems = []
    if result.code != 0:
        problems.append("the namespace script failed (%r): %r" % (result.code, result.stderr[-300:]))
        return case.name, problems, "setup failed"
    code = int(open(os.path.join(case_dir, "code")).read())
    out = open(os.path.join(case_dir, "out"), "rb").read()
    err = open(os.path.join(case_dir, "err"), "rb").read()
    result_dir = os.path.join(case_dir, "result")
    dat = F.read_or_none(os.path.join(result_dir, "HOURS.DAT"))
    if case.mount is READ_ONLY_FOLDER:
        dat = F.read_or_none(os.path.join(case_dir, "rw-dat"))
    bak = F.read_or_none(os.path.join(result_dir, "HOURS.BAK"))
    names = {"new": case.new}
    if case.dat is not None:
        names["old DAT"] = case.dat
    if case.bak is not None:
        names["old BAK"] = case.bak
    state = (F.label(dat, names), F.label(bak, names))
    extra = F.other_files(result_dir)

    if code != case.code:
        problems.append("exit code %d, expected %d; output %r" % (code, case.code, out[-300:]))
    if isinstance(case.shows, str):
        number, place = case.shows.split()
        stop = F.Result(code, out, err).stop_line()
        if stop != (int(number), place):
            problems.append("no run-time stop %s at 0000:%s at the end of the output: %r" % (number, place,
                                                                                          out[-200:]))
    elif not out.rstrip(b"\r\n").endswith(case.shows.rstrip(b"\r\n")):
        problems.append("the output does not end with %r: %r" % (case.shows, out[-300:]))
    if case.also is not None and case.also not in out:
        problems.append("the output does not show %r: %r" % (case.also, out[-600:]))
    if state != case.state:
        problems.append("pair left as %s, expected %s (DAT %s, BAK %s)" % (
            state, case.state, F.describe(dat), F.describe(bak)))
    if extra:
        problems.append("other files in the folder: %s" % extra)
    if err.strip():
        problems.append("standard error: %r" % err[-300:])
    F.remove(case_dir)
    return case.name, problems, "%s: exit %d, pair %s / %s" % ((case.name, code) + state)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = F.Build(sys.argv[1])
    tally = F.Tally("full and read-only file systems")
    with F.scratch_folder("hours-mount-faults-") as work:
        tally.add_all(F.parallel(lambda c: check(c, work), cases(build)))
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
