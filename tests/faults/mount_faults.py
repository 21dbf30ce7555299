#!/usr/bin/env python3
"""A really full disk and a read-only file system, without root on the host:
each case runs inside `unshare -rm` (a user and a mount namespace), mounts a
small tmpfs filled to its last block (or to its last inode), or a read-only
bind mount, puts the pair there, runs onoff, fix_data or new_data on it and
copies what is left of the pair out before the namespace ends.

Each case gives the exit code, the message or the run-time stop number, and
the state of the pair afterwards, one of those it may be left in.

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
if [ -n "$LINK_BAK" ]; then ln "$ROOT/d/HOURS.BAK" "$ROOT/keep/bak-link"; fi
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
    def __init__(self, name, mount, program, words, keys, dat, bak, new, code, shows, state, link_bak=False):
        self.name, self.mount, self.program, self.words, self.keys = name, mount, program, words, keys
        self.dat, self.bak, self.new, self.code, self.shows, self.state = dat, bak, new, code, shows, state
        self.link_bak = link_bak


def cases(build):
    off_new = F.record("l", *F.CLOCK_STAMP, 12)
    on_new = F.record("a", *F.CLOCK_STAMP, 10)
    fresh = F.record("a", *F.CLOCK_STAMP, 0)
    fix_keys = build.access.encode() + b"\n" * 7 + b"+1\n\n"
    fixed = F.record("l", *OFF_STAMP, 11)
    on, fix, new = build.onoff, build.fix_data, build.new_data
    long_msg, short_msg = F.LONG_INVALID_PATH, F.SHORT_INVALID_PATH
    return [
        # A full disk: erasing HOURS.BAK frees the block that the new HOURS.DAT needs.
        Case("full disk, onoff OFF", FULL_TMPFS, on, ["OFF", "d/"], b"", RUNNING, STOPPED, off_new,
             0, b"So far I had12.0 hours of work.", ("new", "old DAT")),
        # ... unless HOURS.BAK has a second name, so that its erase frees nothing.
        Case("full disk, HOURS.BAK linked, onoff OFF", FULL_TMPFS, on, ["OFF", "d/"], b"", RUNNING, STOPPED,
             off_new, 101, 101, ("short new", "old DAT"), link_bak=True),
        Case("full disk, HOURS.BAK linked, onoff ON", FULL_TMPFS, on, ["ON", "d/"], b"", STOPPED, RUNNING,
             on_new, 101, 101, ("short new", "old DAT"), link_bak=True),
        # Emptying HOURS.DAT frees the block that the rewrite needs.
        Case("full disk, fix_data", FULL_TMPFS, fix, ["d/"], fix_keys, STOPPED, RUNNING, fixed,
             0, None, ("new", "old BAK")),
        Case("full disk, new_data over the pair", FULL_TMPFS, new, ["d/"], b"Y", STOPPED, RUNNING, fresh,
             0, None, ("new", "new")),
        Case("full disk, new_data in an empty folder", FULL_TMPFS, new, ["d/"], b"Y", None, None, fresh,
             101, 101, ("short new", "missing")),
        # No inode left: nothing can be created, what exists can be rewritten.
        Case("no inode left, new_data in an empty folder", NO_INODES, new, ["d/"], b"Y", None, None, fresh,
             2, short_msg, ("missing", "missing")),
        Case("no inode left, new_data beside HOURS.DAT alone", NO_INODES, new, ["d/"], b"Y", STOPPED, None,
             fresh, 101, 101, ("new", "missing")),
        Case("no inode left, onoff OFF", NO_INODES, on, ["OFF", "d/"], b"", RUNNING, STOPPED, off_new,
             0, b"So far I had12.0 hours of work.", ("new", "old DAT")),
        Case("no inode left, fix_data", NO_INODES, fix, ["d/"], fix_keys, STOPPED, RUNNING, fixed,
             0, None, ("new", "old BAK")),
        # A read-only file system: HOURS.DAT is opened for reading and writing, so even a load fails.
        Case("read-only, onoff OFF", READ_ONLY, on, ["OFF", "d/"], b"", RUNNING, STOPPED, off_new,
             2, long_msg, ("old DAT", "old BAK")),
        Case("read-only, onoff ON while running", READ_ONLY, on, ["ON", "d/"], b"", RUNNING, STOPPED, off_new,
             2, long_msg, ("old DAT", "old BAK")),
        Case("read-only, fix_data", READ_ONLY, fix, ["d/"], fix_keys, STOPPED, RUNNING, fixed,
             2, long_msg, ("old DAT", "old BAK")),
        Case("read-only, new_data", READ_ONLY, new, ["d/"], b"Y", STOPPED, RUNNING, fresh,
             2, short_msg, ("old DAT", "old BAK")),
        Case("read-only, new_data in an empty folder", READ_ONLY, new, ["d/"], b"Y", None, None, fresh,
             2, short_msg, ("missing", "missing")),
        # A read-only folder with a writable HOURS.DAT: the load works, the save's erase is refused.
        Case("read-only folder, writable HOURS.DAT, onoff OFF", READ_ONLY_FOLDER, on, ["OFF", "d/"], b"",
             RUNNING, STOPPED, off_new, 150, 150, ("old DAT", "old BAK")),
    ]


def check(case, work):
    case_dir = os.path.join(work, "".join(c if c.isalnum() else "-" for c in case.name))
    os.makedirs(os.path.join(case_dir, "mnt", "d"))
    F.write_pair(os.path.join(case_dir, "stage"), case.dat, case.bak)
    with open(os.path.join(case_dir, "keys"), "wb") as f:
        f.write(case.keys)
    script = 'CASE="%s"\nLINK_BAK="%s"\n' % (case_dir, "1" if case.link_bak else "") + case.mount + RUN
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
    if isinstance(case.shows, int):
        number = F.Result(code, out, err).stop_number()
        if number != case.shows:
            problems.append("no run-time stop %03d at the end of the output: %r" % (case.shows, out[-200:]))
    elif case.shows is not None and not out.rstrip(b"\r\n").endswith(case.shows) and case.shows not in out:
        problems.append("the output does not show %r: %r" % (case.shows, out[-300:]))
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
