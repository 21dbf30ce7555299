#!/usr/bin/env python3
"""Another user fills the disk that holds the pair, and takes every block a
save frees: the pair in a folder of root's (as /var/lib/hours) on a small
ext4 file system, a folder anyone may write on the same file system (as
/var/tmp), and uid 65534 writing into it until the disk is full and then
again and again, whatever comes free, while root's onoff records switches
on the pair, round after round.

Every round ends as a save on a full disk should: the switch recorded (the
save's new record had its block before anything of the pair changed, or
took the block of HOURS.BAK, which it erases first on a full disk), or the
run-time stop 101 at HOURS.NEW with HOURS.DAT as it was (HOURS.BAK perhaps
gone for the room that the other user took) and no HOURS.NEW left; never the invalid-path message, never a record that is neither the old
nor the new one. Once the other user lets go, the next runs count on from
the last switch recorded. Twice: with root's reserve of blocks (the default
5 %: root's saves go on) and without it (-m 0: they stop at HOURS.NEW).

The file system is an image of this test's own, loop-mounted in a mount
namespace of its own (unshare -m), so nothing of it reaches this machine's
mounts; every program runs as always, in a user namespace with the clock
faked (faultlib.run_program), and the other user through setpriv.

Needs root, a loop device and mkfs.ext4; skipped (77) without them.

Usage: full_disk.py BUILD_DIR
"""

import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faultlib as F  # noqa: E402

ROUNDS = 30
RUNNING = F.record("a", 6, 0, 0, 5, 1, 2026, 10)
BEFORE = F.record("l", 5, 0, 0, 5, 1, 2026, 9)

# The other user: fills the folder it may write, then keeps taking every
# block that comes free until told to stop (a file "stop" in a folder off
# the full disk, the second word), and says when the disk was first full
# (a file "full" there).
FILLER = r'''
import errno, os, sys, time
folder, signals = sys.argv[1], sys.argv[2]
chunk = b"x" * 1024
n = 0
f = None
while not os.path.exists(os.path.join(signals, "stop")):
    if f is None:
        try:
            f = os.open(os.path.join(folder, "fill%d" % n), os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
            n += 1
        except OSError:
            time.sleep(0.0005)
            continue
    try:
        os.write(f, chunk)
        os.fsync(f)
    except OSError as e:
        if e.errno not in (errno.ENOSPC, errno.EDQUOT):
            raise
        if not os.path.exists(os.path.join(signals, "full")):
            open(os.path.join(signals, "full"), "a").close()
        # A new file now and then, for a freed inode as well as a block.
        os.close(f)
        f = None
'''


def in_own_mount_namespace():
    """Runs this script again in a mount namespace of its own, once."""
    if os.environ.get("HOURS_FULL_DISK_NAMESPACE") == "1":
        return None
    env = dict(os.environ, HOURS_FULL_DISK_NAMESPACE="1")
    return subprocess.call(["unshare", "-m", "--propagation", "private", sys.executable] + sys.argv, env=env)


def clock_of(round_number):
    return "2026-01-%02d %02d:00:00" % (6 + round_number // 24, round_number % 24)


def one_disk(build, work, reserve):
    """The rounds on one file system; gives the failures."""
    failures = []
    image = os.path.join(work, "disk-%d.img" % reserve)
    mount = os.path.join(work, "mnt-%d" % reserve)
    os.makedirs(mount)
    with open(image, "wb") as f:
        f.truncate(8 * 1024 * 1024)
    subprocess.run(["mkfs.ext4", "-q", "-F", "-m", str(reserve), "-b", "1024", "-N", "512", image], check=True,
                   capture_output=True)
    subprocess.run(["mount", "-o", "loop", image, mount], check=True)
    filler = None
    try:
        pair = os.path.join(mount, "lib", "hours")
        shared = os.path.join(mount, "tmp")
        os.makedirs(pair)
        os.chmod(os.path.join(mount, "lib"), 0o755)
        os.chmod(pair, 0o755)
        os.makedirs(shared)
        os.chmod(shared, 0o1777)
        os.chmod(mount, 0o755)
        F.write_pair(pair, RUNNING, BEFORE)
        signals = os.path.join(work, "signals-%d" % reserve)
        os.makedirs(signals)
        os.chmod(signals, 0o777)
        filler = subprocess.Popen(F.as_nobody([sys.executable, "-c", FILLER, shared, signals]))
        deadline = time.monotonic() + 60
        while not os.path.exists(os.path.join(signals, "full")):
            if time.monotonic() > deadline or filler.poll() is not None:
                failures.append("reserve %d%%: the other user did not fill the disk" % reserve)
                return failures
            time.sleep(0.05)
        recorded = {0: 0, 101: 0}
        data = pair + "/"
        for r in range(ROUNDS):
            dat_before = F.read_or_none(os.path.join(pair, "HOURS.DAT"))
            bak_before = F.read_or_none(os.path.join(pair, "HOURS.BAK"))
            word = "OFF" if dat_before[1:2] == b"a" else "ON"
            result = F.run_program([build.onoff, word, data], cwd=work, clock=clock_of(r))
            dat = F.read_or_none(os.path.join(pair, "HOURS.DAT"))
            bak = F.read_or_none(os.path.join(pair, "HOURS.BAK"))
            where = "reserve %d%%, round %d (%s)" % (reserve, r + 1, word)
            if os.path.exists(os.path.join(pair, "HOURS.NEW")):
                failures.append("%s: a HOURS.NEW was left" % where)
            if result.code == 0:
                recorded[0] += 1
                if bak != dat_before or dat is None or len(dat) != 20 or dat[1:2] != (b"a" if word == "ON" else b"l"):
                    failures.append("%s: exit 0, but the pair is %s / %s" % (where, F.describe(dat), F.describe(bak)))
            elif result.code == 101 and b"Runtime error 101 at 0000:002" in result.stdout:
                recorded[101] += 1
                # HOURS.BAK may have gone for room, and the room been taken.
                if dat != dat_before or bak not in (bak_before, None):
                    failures.append("%s: the stop 101 changed the pair" % where)
            else:
                failures.append("%s: exit %s: %r" % (where, result.code, result.stdout[-200:]))
        if reserve > 0 and recorded[0] != ROUNDS:
            failures.append("reserve %d%%: root's saves did not all use the reserve: %s" % (reserve, recorded))
        # The other user lets go: the count goes on from the last switch recorded.
        open(os.path.join(signals, "stop"), "w").close()
        filler.wait(timeout=30)
        filler = None
        for name in os.listdir(shared):
            os.unlink(os.path.join(shared, name))
        dat_before = F.read_or_none(os.path.join(pair, "HOURS.DAT"))
        word = "OFF" if dat_before[1:2] == b"a" else "ON"
        result = F.run_program([build.onoff, word, data], cwd=work, clock=clock_of(ROUNDS))
        if result.code != 0 or F.read_or_none(os.path.join(pair, "HOURS.BAK")) != dat_before:
            failures.append("reserve %d%%: after the other user let go, %s ended %s" % (reserve, word, result.code))
        print("reserve %d%%: %d rounds recorded, %d stopped with 101 and HOURS.DAT kept, then %s recorded" %
              (reserve, recorded[0], recorded[101], word))
    finally:
        if filler is not None:
            filler.kill()  # the process this test started, by its own handle
            filler.wait()
        subprocess.run(["umount", mount], check=False)
    return failures


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if os.geteuid() != 0:
        print("SKIP: a loop-mounted ext4 and another user need root; not root here")
        return 77
    for tool in ("mkfs.ext4", "losetup", "setpriv"):
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed" % tool)
            return 77
    code = in_own_mount_namespace()
    if code is not None:
        return code
    build = F.Build(sys.argv[1])
    work = F.scratch("full-disk-")
    os.chmod(work, 0o755)
    probe = os.path.join(work, "probe.img")
    with open(probe, "wb") as f:
        f.truncate(1024 * 1024)
    if subprocess.run(["losetup", "-f"], capture_output=True).returncode != 0:
        print("SKIP: no loop device to be had")
        return 77
    failures = []
    programs = F.ProgramsForEveryone(build, os.path.join(work, "bin"))
    del programs  # root's runs use the build itself; the other user runs only its filler
    for reserve in (5, 0):
        failures += one_disk(build, work, reserve)
    for failure in failures:
        print("FAIL " + failure)
    print("full disk: %d failed" % len(failures))
    shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
