#!/usr/bin/env python3
"""Faults of the Windows file layer, as far as wine reaches them: a really
full disk (a small tmpfs filled to its last block, or to its last inode), a
read-only file system and a read-only folder, each given to wine as a drive
letter of its own; the read-only attribute; a file that another program
holds open (shared with nobody, or not shared for a rename or an erase).

The whole script runs in a user and a mount namespace of its own (unshare
-rm), so that its mounts, the wineserver of its prefix and every run see the
same files; each run of a program goes through run_exe.sh (a user namespace
again, where setting the clock fails, the clock faked). Each case gives the
exit code, the message or the run-time stop number, and the state of the
pair afterwards, one of those the Linux table lists.

Usage: wine_faults.py BUILD_DIR
"""

import os
import string
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import winelib as W  # noqa: E402
from winelib import F, RUN_EXE  # noqa: E402

# The records and the mounts of the Linux build's mount faults, made the
# same way here; the drive letter shows $ROOT.
from mount_faults import FULL_TMPFS, NO_INODES, OFF_STAMP, READ_ONLY, READ_ONLY_FOLDER, RUNNING, STOPPED  # noqa: E402

# A folder with no mount: $ROOT, made as shell before the pair is put in
# $ROOT/d (from $CASE/stage).
PLAIN = r'''
ROOT="$CASE/mnt"
cp -a "$CASE/stage/." "$ROOT/d/"
'''


class Case:
    def __init__(self, name, mount, program, words, keys, dat, bak, new, code, shows, state,
                 read_only=(), held=None):
        self.name, self.mount, self.program, self.words, self.keys = name, mount, program, words, keys
        self.dat, self.bak, self.new, self.code, self.shows, self.state = dat, bak, new, code, shows, state
        self.read_only, self.held = read_only, held


def cases(build):
    off_new = F.record("l", *F.CLOCK_STAMP, 12)
    on_new = F.record("a", *F.CLOCK_STAMP, 10)
    fresh = F.record("a", *F.CLOCK_STAMP, 0)
    fix_keys = build.access.encode() + b"\r\n" * 7 + b"+1\r\n\r\n"
    fixed = F.record("l", *OFF_STAMP, 11)
    on, fix, new = (build.programs[name] for name in ("onoff", "fix_data", "new_data"))
    long_msg, short_msg = F.LONG_INVALID_PATH, F.SHORT_INVALID_PATH
    return [
        # A full disk: the save erases HOURS.BAK, which it replaces anyway, and
        # its block takes HOURS.NEW.
        Case("full disk, onoff OFF", FULL_TMPFS, on, ["OFF"], b"", RUNNING, STOPPED, off_new,
             0, b"So far I had12.0 hours of work.", ("new", "old DAT")),
        Case("full disk, onoff ON", FULL_TMPFS, on, ["ON"], b"", STOPPED, RUNNING, on_new,
             0, b"So far I had10.0 hours of work.", ("new", "old DAT")),
        # fix_data and new_data take nothing away first: told, nothing changed.
        Case("full disk, fix_data", FULL_TMPFS, fix, [], fix_keys, STOPPED, RUNNING, fixed,
             101, 101, ("old DAT", "old BAK")),
        Case("full disk, new_data over the pair", FULL_TMPFS, new, [], b"Y", STOPPED, RUNNING, fresh,
             101, 101, ("old DAT", "old BAK")),
        Case("full disk, new_data in an empty folder", FULL_TMPFS, new, [], b"Y", None, None, fresh,
             101, 101, ("missing", "missing")),
        # No inode left: nothing can be created, what exists can be rewritten.
        Case("no inode left, new_data in an empty folder", NO_INODES, new, [], b"Y", None, None, fresh,
             2, short_msg, ("missing", "missing")),
        Case("no inode left, onoff OFF", NO_INODES, on, ["OFF"], b"", RUNNING, STOPPED, off_new,
             0, b"So far I had12.0 hours of work.", ("new", "old DAT")),
        # A read-only file system: HOURS.DAT is opened for reading and writing, so even a load fails.
        Case("read-only drive, onoff OFF", READ_ONLY, on, ["OFF"], b"", RUNNING, STOPPED, off_new,
             2, long_msg, ("old DAT", "old BAK")),
        Case("read-only drive, fix_data", READ_ONLY, fix, [], fix_keys, STOPPED, RUNNING, fixed,
             2, long_msg, ("old DAT", "old BAK")),
        Case("read-only drive, new_data", READ_ONLY, new, [], b"Y", STOPPED, RUNNING, fresh,
             2, short_msg, ("old DAT", "old BAK")),
        # A read-only folder with a writable HOURS.DAT: the load works, the save's erase is refused.
        # On Windows the erase fails with 150; wine erases at the close and loses the refusal, so
        # here the rename that follows is refused (005 at 0x0021), the pair untouched all the same.
        Case("read-only folder, writable HOURS.DAT, onoff OFF", READ_ONLY_FOLDER, on, ["OFF"], b"",
             RUNNING, STOPPED, off_new, 5, 5, ("old DAT", "old BAK")),
        # The read-only attribute.
        Case("read-only HOURS.DAT, onoff OFF", PLAIN, on, ["OFF"], b"", RUNNING, STOPPED, off_new,
             2, long_msg, ("old DAT", "old BAK"), read_only=("HOURS.DAT",)),
        Case("read-only HOURS.BAK, onoff OFF", PLAIN, on, ["OFF"], b"", RUNNING, STOPPED, off_new,
             5, 5, ("old DAT", "old BAK"), read_only=("HOURS.BAK",)),
        Case("read-only HOURS.BAK, new_data", PLAIN, new, [], b"Y", STOPPED, RUNNING, fresh,
             5, 5, ("new", "old BAK"), read_only=("HOURS.BAK",)),
        # Another program has a file open.
        Case("HOURS.DAT open, shared with nobody, onoff OFF", PLAIN, on, ["OFF"], b"", RUNNING, STOPPED,
             off_new, 2, long_msg, ("old DAT", "old BAK"), held=("HOURS.DAT", "exclusive")),
        Case("HOURS.DAT open, not shared for a rename, onoff OFF", PLAIN, on, ["OFF"], b"", RUNNING, STOPPED,
             off_new, 5, 5, ("old DAT", "missing"), held=("HOURS.DAT", "nodelete")),
        Case("HOURS.BAK open, not shared for an erase, onoff ON", PLAIN, on, ["ON"], b"", STOPPED, RUNNING,
             on_new, 5, 5, ("old DAT", "old BAK"), held=("HOURS.BAK", "nodelete")),
        # (A byte-range lock, LockFileEx, which Windows enforces on every read and write, wine
        # does not enforce on reads and writes: that fault is beyond its reach.)
    ]


def windows_path(root):
    return "\\".join(root.split("/"))


def wine(build, prefix, argv, stdin, cwd, timeout=120):
    env = dict(os.environ, HOURS_WINEPREFIX=prefix, FAKETIME=F.CLOCK)
    return subprocess.run([RUN_EXE] + argv, input=stdin, cwd=cwd, env=env, capture_output=True, timeout=timeout)


def check(case, work, build, prefix, letter):
    case_dir = os.path.join(work, "".join(c if c.isalnum() else "-" for c in case.name))
    try:
        return check_in(case, case_dir, build, prefix, letter)
    finally:
        # The mounts first, the deepest first, then the folder.
        for mounted in ("mnt/d/HOURS.DAT", "mnt/d", "mnt"):
            subprocess.run(["umount", os.path.join(case_dir, mounted)], capture_output=True)
        subprocess.run(["chmod", "-R", "u+rwX", case_dir], capture_output=True)
        F.remove(case_dir)


def check_in(case, case_dir, build, prefix, letter):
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
            wine(build, prefix, ["cmd", "/c", "attrib +r " + data_path + name], b"", case_dir)
        if case.held:
            holder = subprocess.Popen([RUN_EXE, build.tools["hold_file"], data_path + case.held[0], case.held[1]],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=case_dir,
                                      env=dict(os.environ, HOURS_WINEPREFIX=prefix))
            said = holder.stdout.readline()
            if said.strip() != b"held":
                return case.name, ["the other program holds nothing: %r" % said], "setup failed"
        try:
            result = wine(build, prefix, [case.program] + case.words + [data_path], case.keys, case_dir)
        except subprocess.TimeoutExpired:
            return case.name, ["the run did not end within 120 s"], "hung"
    finally:
        if holder:
            holder.stdin.close()
            holder.wait(timeout=60)
        os.remove(drive)
    code, out, err = result.returncode, result.stdout, result.stderr
    folder = os.path.join(case_dir, "mnt", "d")
    dat = F.read_or_none(os.path.join(folder, "HOURS.DAT"))
    if case.mount is READ_ONLY_FOLDER:
        dat = F.read_or_none(os.path.join(case_dir, "rw-dat"))
    bak = F.read_or_none(os.path.join(folder, "HOURS.BAK"))
    names = {"new": case.new}
    if case.dat is not None:
        names["old DAT"] = case.dat
    if case.bak is not None:
        names["old BAK"] = case.bak
    state = (F.label(dat, names), F.label(bak, names))
    extra = F.other_files(folder)

    problems = []
    if code != case.code:
        problems.append("exit code %d, expected %d; output %r" % (code, case.code, out[-300:]))
    if isinstance(case.shows, int):
        number = F.Result(code, out, err).stop_number()
        if number != case.shows:
            problems.append("no run-time stop %03d at the end of the output: %r" % (case.shows, out[-200:]))
    elif case.shows is not None and case.shows not in out:
        problems.append("the output does not show %r: %r" % (case.shows, out[-300:]))
    if state != case.state:
        problems.append("pair left as %s, expected %s (DAT %s, BAK %s)" % (
            state, case.state, F.describe(dat), F.describe(bak)))
    if extra:
        problems.append("other files in the folder: %s" % extra)
    if err.strip():
        problems.append("standard error: %r" % err[-300:])
    return case.name, problems, "%s: exit %d, pair %s / %s" % ((case.name, code) + state)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if os.environ.get("HOURS_WINE_FAULTS_NAMESPACE") != "1":
        # Mounts need a namespace of their own; wine's server must live in it.
        probe = subprocess.run(["unshare", "-rm", "true"], capture_output=True)
        if probe.returncode != 0:
            print("SKIP: unshare -rm is impossible here: %r" % probe.stderr)
            return 77
        os.environ["HOURS_WINE_FAULTS_NAMESPACE"] = "1"
        os.execvp("unshare", ["unshare", "-rm", sys.executable, os.path.abspath(__file__)] + sys.argv[1:])
    # Its own /dev/shm too, for faketime's library (run_exe.sh then makes
    # none of its own, which would hide the mounts below from wine's server).
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m", "hours-shm", "/dev/shm"], check=True)
    build = W.WindowsBuild(sys.argv[1], tools=["hold_file"])
    tally = F.Tally("faults of the Windows file layer under wine")

    def cases_in(work, prefix):
        all_cases = cases(build)
        letters = [c for c in string.ascii_lowercase[3:25]]  # d: to y:, one per case at a time
        items = list(zip(all_cases, letters * (len(all_cases) // len(letters) + 1)))
        tally.add_all(F.parallel(lambda item: check(item[0], work, build, prefix, item[1]), items,
                                 workers=int(os.environ.get('HOURS_FAULT_WORKERS', '8'))))
        return tally.finish()
    return W.in_prefix(build.state, "hours-wine-faults-", cases_in)


if __name__ == "__main__":
    sys.exit(main())
