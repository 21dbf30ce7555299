#!/usr/bin/env python3
"""A really full disk and a read-only file system, without root on the host:
a small tmpfs filled to its last block (or to its last inode), a read-only
bind mount, a read-only folder with a writable HOURS.DAT mounted in it; the
pair is put there and onoff, fix_data, new_data or show_data run on it. For
the Windows build under wine, beside those, the read-only attribute and a
file that another program holds open (shared with nobody, or not shared for
a rename or an erase).

A save writes its record into HOURS.NEW before it changes anything of the
pair, so a full disk stops fix_data and new_data there (run-time stop 101),
the pair as it was and no HOURS.NEW left; onoff's save erases HOURS.BAK,
which it replaces anyway, for the room, and records the switch. On a
read-only file system a run that only reads works (onoff ON on a running
record, show_data, fix_data up to its save), and a save stops with 150 at
its first write; the Windows file layer opens HOURS.DAT for reading and
writing, so there the load of every program but show_data fails (the
invalid-path message).

A Linux build: each case runs inside `unshare -rm` (a user and a mount
namespace) that mounts, runs the program and copies what is left of the pair
out before the namespace ends. A Windows build: the whole script runs in a
user and a mount namespace of its own, so that its mounts, the wineserver of
its prefix and every run see the same files; each case's folder is a drive
letter of its own, and each run goes through run_exe.sh (a user namespace
again, where setting the clock fails, the clock faked).

Each case gives the exit code, the message or the run-time stop number and
its place, and the state of the pair afterwards (faultlib's checks).

Usage: mount_faults.py BUILD_DIR
"""

import os
import string
import subprocess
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
# A folder with no mount (the Windows build's attribute and held files).
PLAIN = r'''
ROOT="$CASE/mnt"
cp -a "$CASE/stage/." "$ROOT/d/"
'''
# The run inside the Linux build's namespace: its output and code, and the
# pair copied out, since the mounts end with the namespace.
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
    """A program ("onoff", ...) with its words before the DataPath and its
    keys (lines end in "\\n"; a Windows run gets CR LF), on the pair dat, bak;
    new is what its save would write. linux and windows: what the case gives
    on each build, (exit code, what ends the output as end_problems() takes
    it, the pair's state afterwards, and what the output holds as well, if
    anything), or None where it does not run there. read_only: names given the
    read-only attribute, held: (name, how) a file another program holds
    open (Windows)."""

    def __init__(self, name, mount, program, words, keys, dat, bak, new, linux, windows=None, read_only=(),
                 held=None):
        self.name, self.mount, self.program, self.words, self.keys = name, mount, program, words, keys
        self.dat, self.bak, self.new, self.linux, self.windows = dat, bak, new, linux, windows
        self.read_only, self.held = read_only, held


SAME = "same"  # windows=SAME: as on Linux


def cases(access):
    off_new = F.record("l", *F.CLOCK_STAMP, 12)
    on_new = F.record("a", *F.CLOCK_STAMP, 10)
    fresh = F.record("a", *F.CLOCK_STAMP, 0)
    fix_keys = access.encode() + b"\n" * 7 + b"+1\n\n"
    fixed = F.record("l", *OFF_STAMP, 11)
    long_msg, short_msg = F.LONG_INVALID_PATH, F.SHORT_INVALID_PATH
    unchanged = ("old DAT", "old BAK")
    switched_off, switched_on = b"So far I had12.0 hours of work.", b"So far I had10.0 hours of work."
    cases = [
        # A full disk: HOURS.NEW is created, its write finds no block; the
        # save erases HOURS.BAK, which it replaces anyway, to make room, and
        # writes HOURS.NEW again: the switch is recorded.
        Case("full disk, onoff OFF", FULL_TMPFS, "onoff", ["OFF"], b"", RUNNING, STOPPED, off_new,
             (0, switched_off, ("new", "old DAT")), SAME),
        Case("full disk, onoff ON", FULL_TMPFS, "onoff", ["ON"], b"", STOPPED, RUNNING, on_new,
             (0, switched_on, ("new", "old DAT")), SAME),
        # fix_data and new_data replace nothing that they may take first: the
        # person is told, and nothing changes.
        Case("full disk, fix_data", FULL_TMPFS, "fix_data", [], fix_keys, STOPPED, RUNNING, fixed,
             (101, "101 0031", unchanged), SAME),
        Case("full disk, new_data over the pair", FULL_TMPFS, "new_data", [], b"Y", STOPPED, RUNNING, fresh,
             (101, "101 0040", unchanged), SAME),
        Case("full disk, new_data in an empty folder", FULL_TMPFS, "new_data", [], b"Y", None, None, fresh,
             (101, "101 0040", ("missing", "missing")), SAME),
        # No inode left: HOURS.NEW cannot be created, nothing changes; what
        # exists can be rewritten.
        Case("no inode left, new_data in an empty folder", NO_INODES, "new_data", [], b"Y", None, None, fresh,
             (2, short_msg, ("missing", "missing")), SAME),
        Case("no inode left, new_data beside HOURS.DAT alone", NO_INODES, "new_data", [], b"Y", STOPPED, None,
             fresh, (2, short_msg, ("old DAT", "missing")), SAME),
        Case("no inode left, onoff OFF", NO_INODES, "onoff", ["OFF"], b"", RUNNING, STOPPED, off_new,
             (0, switched_off, ("new", "old DAT")), SAME),
        Case("no inode left, fix_data", NO_INODES, "fix_data", [], fix_keys, STOPPED, RUNNING, fixed,
             (101, "101 0030", unchanged), SAME),
        # A read-only file system: on Linux what only reads works and a save
        # stops at its first write; the Windows file layer opens HOURS.DAT
        # for reading and writing, so there even a load fails.
        Case("read-only, onoff OFF", READ_ONLY, "onoff", ["OFF"], b"", RUNNING, STOPPED, off_new,
             (150, "150 0022", unchanged, b"The computer has been working since 6:00.00."),
             (2, long_msg, unchanged)),
        Case("read-only, onoff ON while running", READ_ONLY, "onoff", ["ON"], b"", RUNNING, STOPPED, off_new,
             (0, switched_off, unchanged, b"This computer has been working since 6:00.00 already."),
             (2, long_msg, unchanged)),
        Case("read-only, onoff ON while off", READ_ONLY, "onoff", ["ON"], b"", STOPPED, RUNNING, on_new,
             (150, "150 0022", unchanged, b"The computer has been turned off at 20:00.00 on 1-4-2026."),
             (2, long_msg, unchanged)),
        Case("read-only, fix_data", READ_ONLY, "fix_data", [], fix_keys, STOPPED, RUNNING, fixed,
             (150, "150 0030", unchanged, b"  total working hours: 10.0\r\n"), (2, long_msg, unchanged)),
        Case("read-only, new_data", READ_ONLY, "new_data", [], b"Y", STOPPED, RUNNING, fresh,
             (2, short_msg, unchanged), SAME),
        Case("read-only, new_data in an empty folder", READ_ONLY, "new_data", [], b"Y", None, None, fresh,
             (2, short_msg, ("missing", "missing")), SAME),
        # A read-only folder with a writable HOURS.DAT: the load works,
        # HOURS.NEW cannot be made. On Windows the save's erase of HOURS.BAK
        # would fail with 150; wine erases at the close and loses the
        # refusal, so there the rename that follows is refused (005 at
        # 0x0021), the pair untouched all the same.
        Case("read-only folder, writable HOURS.DAT, onoff OFF", READ_ONLY_FOLDER, "onoff", ["OFF"], b"",
             RUNNING, STOPPED, off_new, (150, "150 0022", unchanged), (5, 5, unchanged)),
        Case("read-only, show_data", READ_ONLY, "show_data", [], b"", RUNNING, STOPPED, off_new,
             (0, b"With it:       12.0 hours\n", unchanged, b"Status:        running\nSwitched on:   6:00.00 on 1-5-2026\n"),
             # Its lines end in CR LF on Windows.
             (0, b"With it:       12.0 hours\r\n", unchanged,
              b"Status:        running\r\nSwitched on:   6:00.00 on 1-5-2026\r\n")),
        # The read-only attribute.
        Case("read-only HOURS.DAT, onoff OFF", PLAIN, "onoff", ["OFF"], b"", RUNNING, STOPPED, off_new,
             None, (2, long_msg, unchanged), read_only=("HOURS.DAT",)),
        Case("read-only HOURS.BAK, onoff OFF", PLAIN, "onoff", ["OFF"], b"", RUNNING, STOPPED, off_new,
             None, (5, 5, unchanged), read_only=("HOURS.BAK",)),
        Case("read-only HOURS.BAK, new_data", PLAIN, "new_data", [], b"Y", STOPPED, RUNNING, fresh,
             None, (5, 5, ("new", "old BAK")), read_only=("HOURS.BAK",)),
        # Another program has a file open.
        Case("HOURS.DAT open, shared with nobody, onoff OFF", PLAIN, "onoff", ["OFF"], b"", RUNNING, STOPPED,
             off_new, None, (2, long_msg, unchanged), held=("HOURS.DAT", "exclusive")),
        Case("HOURS.DAT open, not shared for a rename, onoff OFF", PLAIN, "onoff", ["OFF"], b"", RUNNING,
             STOPPED, off_new, None, (5, 5, ("old DAT", "missing")), held=("HOURS.DAT", "nodelete")),
        Case("HOURS.BAK open, not shared for an erase, onoff ON", PLAIN, "onoff", ["ON"], b"", STOPPED, RUNNING,
             on_new, None, (5, 5, unchanged), held=("HOURS.BAK", "nodelete")),
        # (A byte-range lock, LockFileEx, which Windows enforces on every
        # read and write, wine does not enforce on reads and writes: that
        # fault is beyond its reach.)
    ]
    for case in cases:
        if case.windows is SAME:
            case.windows = case.linux
    return cases


def case_folder(work, case):
    return os.path.join(work, "".join(c if c.isalnum() else "-" for c in case.name))


def judge(case, wanted, code, out, err, case_dir, folder):
    """The case's checks on how the run ended and what it left (faultlib's)."""
    dat = F.read_or_none(os.path.join(folder, "HOURS.DAT"))
    if case.mount is READ_ONLY_FOLDER:
        dat = F.read_or_none(os.path.join(case_dir, "rw-dat"))
    bak = F.read_or_none(os.path.join(folder, "HOURS.BAK"))
    state = F.pair_state(dat, bak, case.new, case.dat, case.bak)
    wanted_code, shows, wanted_state, also = (tuple(wanted) + (None,))[:4]
    problems = F.end_problems(code, out, err, wanted_code, shows, also)
    problems += F.pair_problems(folder, state, wanted_state, dat, bak)
    return case.name, problems, "%s: exit %d, pair %s / %s" % ((case.name, code) + state)


# --- the Linux build --------------------------------------------------------

def check_linux(case, work, build):
    case_dir = case_folder(work, case)
    os.makedirs(os.path.join(case_dir, "mnt", "d"))
    F.write_pair(os.path.join(case_dir, "stage"), case.dat, case.bak)
    with open(os.path.join(case_dir, "keys"), "wb") as f:
        f.write(case.keys)
    script = 'CASE="%s"\n' % case_dir + case.mount + RUN
    program = getattr(build, case.program)
    result = F.run_program([program] + case.words + ["d/"], cwd=case_dir, mount_script=script, timeout=120)
    if result.code != 0:
        return case.name, ["the namespace script failed (%r): %r" % (result.code, result.stderr[-300:])], \
            "setup failed"
    code = int(open(os.path.join(case_dir, "code")).read())
    out = open(os.path.join(case_dir, "out"), "rb").read()
    err = open(os.path.join(case_dir, "err"), "rb").read()
    verdict = judge(case, case.linux, code, out, err, case_dir, os.path.join(case_dir, "result"))
    F.remove(case_dir)
    return verdict


def linux(build_dir):
    build = F.Build(build_dir)
    tally = F.Tally("full and read-only file systems")
    runs = [c for c in cases(build.access) if c.linux and (c.program != "show_data" or build.show_data)]
    with F.scratch_folder("hours-mount-faults-") as work:
        tally.add_all(F.parallel(lambda c: check_linux(c, work, build), runs))
    return tally.finish()


# --- the Windows build under wine -------------------------------------------

def check_windows(W, case, work, build, prefix, letter):
    case_dir = case_folder(work, case)
    try:
        return check_in_prefix(W, case, case_dir, build, prefix, letter)
    finally:
        # The mounts first, the deepest first, then the folder.
        for mounted in ("mnt/d/HOURS.DAT", "mnt/d", "mnt"):
            subprocess.run(["umount", os.path.join(case_dir, mounted)], capture_output=True)
        subprocess.run(["chmod", "-R", "u+rwX", case_dir], capture_output=True)
        F.remove(case_dir)


def check_in_prefix(W, case, case_dir, build, prefix, letter):
    os.makedirs(os.path.join(case_dir, "mnt", "d"))
    F.write_pair(os.path.join(case_dir, "stage"), case.dat, case.bak)
    script = 'set -e\nCASE="%s"\n' % case_dir + case.mount + "\n:\n"
    made = subprocess.run(["sh", "-c", script], capture_output=True)
    if made.returncode != 0:
        return case.name, ["the case could not be set up: %r" % made.stderr[-300:]], "setup failed"
    drive = os.path.join(prefix, "dosdevices", letter + ":")
    os.symlink(os.path.join(case_dir, "mnt"), drive)
    holder = None
    try:
        data_path = letter.upper() + ":\\d\\"
        for name in case.read_only:
            # The attribute as Windows sets it (wine keeps it as the file's mode).
            W.run(prefix, ["cmd", "/c", "attrib +r " + data_path + name], b"", case_dir)
        if case.held:
            holder = subprocess.Popen([W.RUN_EXE, build.tools["hold_file"], data_path + case.held[0], case.held[1]],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=case_dir,
                                      env=dict(os.environ, HOURS_WINEPREFIX=prefix))
            said = holder.stdout.readline()
            if said.strip() != b"held":
                return case.name, ["the other program holds nothing: %r" % said], "setup failed"
        result = W.run(prefix, [build.programs[case.program]] + case.words + [data_path],
                       case.keys.replace(b"\n", b"\r\n"), case_dir, timeout=120)
        if result.code == "timeout":
            return case.name, ["the run did not end within 120 s"], "hung"
    finally:
        if holder:
            holder.stdin.close()
            holder.wait(timeout=60)
        os.remove(drive)
    return judge(case, case.windows, result.code, result.stdout, result.stderr, case_dir,
                 os.path.join(case_dir, "mnt", "d"))


def windows(build_dir):
    if os.environ.get("HOURS_MOUNT_FAULTS_NAMESPACE") != "1":
        # Mounts need a namespace of their own; wine's server must live in it.
        probe = subprocess.run(["unshare", "-rm", "true"], capture_output=True)
        if probe.returncode != 0:
            print("SKIP: unshare -rm is impossible here: %r" % probe.stderr)
            return 77
        os.environ["HOURS_MOUNT_FAULTS_NAMESPACE"] = "1"
        os.execvp("unshare", ["unshare", "-rm", sys.executable, os.path.abspath(__file__)] + sys.argv[1:])
    # Its own /dev/shm too, for faketime's library (run_exe.sh then makes
    # none of its own, which would hide the mounts below from wine's server).
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m", "hours-shm", "/dev/shm"], check=True)
    W = F.windows_lib()
    build = W.WindowsBuild(build_dir, tools=["hold_file"])
    tally = F.Tally("faults of the Windows file layer under wine")

    runs = [c for c in cases(build.access) if c.windows]
    letters = string.ascii_lowercase[3:25]  # d: to y:, one per case at a time
    items = list(zip(runs, letters * (len(runs) // len(letters) + 1)))
    return W.tally_in_prefix(build.state, "hours-wine-faults-", tally, items,
                             lambda item, work, prefix: check_windows(W, item[0], work, build, prefix, item[1]),
                             workers=int(os.environ.get("HOURS_FAULT_WORKERS", "8")))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    return windows(sys.argv[1]) if F.is_windows_build(sys.argv[1]) else linux(sys.argv[1])


if __name__ == "__main__":
    sys.exit(main())
