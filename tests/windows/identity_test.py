#!/usr/bin/env python3
"""The Linux and the Windows build give the same bytes: each case feeds the
same record pair, clock, time zone, words and answers to the Linux program
(unshare -r, libfaketime preloaded) and to the Windows one (run_exe.sh), each
in a folder of its own with the same relative DataPath, and compares the
exit code, the output (standard output a file: the plain text) and the
bytes of HOURS.DAT and HOURS.BAK afterwards. A record written by one build
is then read by the other: the second half of each case's pair goes through
the other build's onoff once more.

Usage: identity_test.py WINDOWS_BUILD_DIR LINUX_BUILD_DIR
"""

import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True
import winelib as W  # noqa: E402
from winelib import F, RUN_EXE  # noqa: E402

OFF = F.record("l", 18, 15, 30, 4, 1, 2026, 41.25)
RUNNING = F.record("a", 8, 15, 0, 5, 1, 2026, 41.25)
LEAP = F.record("a", 23, 59, 59, 28, 2, 2024, 1234.5)
DAMAGED = F.record("A", 7, 30, 0, 4, 1, 2026, 100)
EXTREME = F.record("l", 32767, -32768, 0, 31, 13, -32768, bytes([0xFF] * 6))


class Case:
    def __init__(self, name, program, words, clock, dat, bak, keys=b"", zone="UTC"):
        self.name, self.program, self.words, self.clock = name, program, words, clock
        self.dat, self.bak, self.keys, self.zone = dat, bak, keys, zone


def cases(access):
    fix = access.encode()
    return [
        Case("new_data, Y", "new_data", ["d/"], "2027-11-23 17:45:03", None, None, b"y"),
        Case("new_data, N, another folder, Y", "new_data", ["d/"], "2026-01-05 08:00:00", OFF, OFF,
             b"nd/\r\nY"),
        Case("new_data, other keys first", "new_data", ["d/"], "2026-01-05 08:00:00", None, None,
             b"x\r\x00\x48Y"),
        Case("onoff ON after a shut-down", "onoff", ["ON", "d/"], "2026-01-05 08:15:00", OFF, OFF),
        Case("onoff ON while running", "onoff", ["on", "d/"], "2026-01-05 12:00:20", RUNNING, OFF),
        Case("onoff OFF", "onoff", ["OFF", "d/"], "2026-01-05 17:00:00", RUNNING, OFF),
        Case("onoff OFF twice", "onoff", ["OFF", "d/"], "2026-01-05 17:00:00", OFF, RUNNING),
        Case("onoff OFF across a leap day and two years", "onoff", ["OFF", "d/"], "2026-01-05 09:30:00", LEAP, OFF),
        Case("onoff ON, a damaged record", "onoff", ["ON", "d/"], "2026-01-05 08:00:00", DAMAGED, OFF),
        Case("onoff ON, a record of extremes", "onoff", ["ON", "d/"], "2026-01-05 08:00:00", EXTREME, OFF),
        Case("onoff OFF, the clock behind, confirmed", "onoff", ["OFF", "d/"], "2026-01-04 08:00:00", RUNNING,
             OFF, b"y\r\n"),
        Case("onoff OFF, the clock behind, set anew", "onoff", ["OFF", "d/"], "2026-01-04 08:00:00", RUNNING,
             OFF, b"n\r\n01-05-2026\r\n17.30.00\r\n"),
        Case("onoff, words wrong", "onoff", ["SOMETIMES"], "2026-01-05 08:00:00", OFF, OFF),
        Case("onoff OFF, a short file", "onoff", ["OFF", "d/"], "2026-01-05 08:00:00", RUNNING[:19], OFF),
        Case("onoff OFF, no HOURS.BAK", "onoff", ["OFF", "d/"], "2026-01-05 17:00:00", RUNNING, None),
        Case("onoff OFF across the change to summer time", "onoff", ["OFF", "d/"], "2026-03-29 12:00:00",
             F.record("a", 0, 30, 0, 29, 3, 2026, 10), OFF, zone="Europe/Berlin"),
        Case("onoff OFF across the change to winter time", "onoff", ["OFF", "d/"], "2026-10-25 12:00:00",
             F.record("a", 0, 30, 0, 25, 10, 2026, 10), OFF, zone="Europe/Berlin"),
        Case("fix_data, every field", "fix_data", ["d/"], "2026-01-05 08:30:00", DAMAGED, DAMAGED,
             fix + b"l\r\n8\r\n0\r\n\r\n\r\n5\r\n\r\n+1.5\r\n\r\n"),
        Case("fix_data, wrong values, then right ones", "fix_data", ["d/"], "2026-01-05 08:30:00", OFF, OFF,
             fix + b"x\r\n25\r\n61\r\n\r\n13\r\n\r\n\r\n-0.25\r\nN" + b"a\r\n\r\n\r\n\r\n\r\n\r\n\r\n1e2\r\n\r\n"),
        Case("fix_data, the wrong access key", "fix_data", ["d/"], "2026-01-05 08:30:00", OFF, OFF, b"?"),
        Case("fix_data, a line with control characters and letters beyond ASCII", "fix_data", ["d/"],
             "2026-01-05 08:30:00", OFF, OFF, fix + "\x01l\x1b\u00e9a\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n".encode()),
    ]


def run(argv, folder, case, env):
    with open(os.path.join(folder, "keys"), "wb") as f:
        f.write(case.keys)
    with open(os.path.join(folder, "keys"), "rb") as keys:
        done = subprocess.run(argv, stdin=keys, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=folder,
                              env=dict(os.environ, TZ=case.zone, **env), timeout=120)
    pair = tuple(F.read_or_none(os.path.join(folder, "d", name)) for name in ("HOURS.DAT", "HOURS.BAK"))
    return done.returncode, done.stdout, done.stderr, pair


def linux(build, folder, case, words):
    # faketime's library in the program only, in a /dev/shm of the run's own.
    argv = F.program_command([os.path.join(build, case.program, case.program)] + words, case.clock)
    return run(argv, folder, case, {})


def windows(build, prefix, folder, case, words):
    argv = [RUN_EXE, os.path.join(build, case.program, case.program + ".exe")] + words
    return run(argv, folder, case, {"HOURS_WINEPREFIX": prefix, "FAKETIME": case.clock})


def fresh(folder, case):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "d"))
    F.write_pair(os.path.join(folder, "d"), case.dat, case.bak)


def compare(what, a, b):
    names = ("exit code", "output", "standard error", "HOURS.DAT and HOURS.BAK")
    return ["%s: %s differs: Linux %r, Windows %r" % (what, n, x, y) for n, x, y in zip(names, a, b) if x != y]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    windows_build, linux_build = (os.path.abspath(d) for d in sys.argv[1:])
    if not os.path.isfile(os.path.join(linux_build, "onoff", "onoff")):
        print("SKIP: no Linux build in %s (cmake --preset default && cmake --build --preset default)" % linux_build)
        return 77
    access = F.Build(linux_build).access
    tally = F.Tally("the Linux and the Windows build, byte for byte")

    def cases_in(work, prefix):
        def check(case):
            folder = F.scratch_in(work, case.name)
            a, b = os.path.join(folder, "linux"), os.path.join(folder, "windows")
            fresh(a, case)
            fresh(b, case)
            ran_linux = linux(linux_build, a, case, case.words)
            ran_windows = windows(windows_build, prefix, b, case, case.words)
            problems = compare("the run", ran_linux, ran_windows)
            # What each build left, read by the other: onoff ON on the Linux pair
            # through Windows and on the Windows pair through Linux.
            again = Case(case.name, "onoff", ["ON", "d/"], "2026-12-31 23:00:00", None, None, zone=case.zone)
            if not problems and ran_linux[3][0] is not None:
                crossed_windows = windows(windows_build, prefix, a, again, again.words)
                crossed_linux = linux(linux_build, b, again, again.words)
                problems += compare("the record read by the other build", crossed_linux, crossed_windows)
            F.remove(folder)
            return case.name, problems, "%s: exit %d, %d bytes out" % (case.name, ran_linux[0], len(ran_linux[1]))

        # Most runs only wait out the pause after a message.
        tally.add_all(F.parallel(check, cases(access), workers=8))
        return tally.finish()
    return W.in_prefix(os.path.join(windows_build, "wine"), "hours-identity-", cases_in)


if __name__ == "__main__":
    sys.exit(main())
