#!/usr/bin/env python3
"""Several runs of onoff at once on one pair, under wine with one
wineserver, round after round: the lock of the pair lets one run at a time
load and save, so each round ends as one run alone could have left it.

A round starts runs at once, all with the round's clock: four that switch
the pair (all ON when it is shut off: one switches it on, the others find
it running since that very moment; all OFF when it is running: one
switches it off, adding its hours, the others find it shut off and end
with 4), or one ON and one OFF, which may save in either order. After each
round: every run ended with 0 or, for an OFF that found the pair shut off,
4; each run that ended 0 and saved is in HOURS.DAT or HOURS.BAK; HOURS.BAK
holds what HOURS.DAT held before the last save; the total grew by the hours
of the OFF that saved.

Usage: concurrency_test.py BUILD_DIR
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "faults"))
import faultlib as F  # noqa: E402

RUN_EXE = os.path.join(HERE, "run_exe.sh")
RUNS = 4
ROUNDS = ["all", "all", "mixed", "all", "mixed", "all", "all", "mixed"]


def stamp(record):
    return tuple(int.from_bytes(record[i:i + 2], "little", signed=True) for i in range(2, 14, 2))


def hours(later, earlier):
    """Hours between two stamps of the same day (the test keeps to one day)."""
    h1, m1, s1 = later[:3]
    h0, m0, s0 = earlier[:3]
    return ((h1 - h0) * 3600 + (m1 - m0) * 60 + (s1 - s0)) / 3600.0


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    onoff = os.path.join(build, "onoff", "onoff.exe")
    work = F.scratch("hours-wine-concurrency-")
    prefix = os.path.join(work, "prefix")
    failures = []
    try:
        if subprocess.run([RUN_EXE, "--state", os.path.join(build, "wine"), "--new-prefix", prefix]).returncode:
            print("FAIL: no wine prefix")
            return 1
        folder = os.path.join(prefix, "drive_c", "TOOLS", "START")
        start = F.record("l", 7, 0, 0, 5, 1, 2026, 100)
        F.write_pair(folder, start, start)
        for number, kind in enumerate(ROUNDS, 1):
            dat_before = open(os.path.join(folder, "HOURS.DAT"), "rb").read()
            running = chr(dat_before[1]) == "a"
            words = ["OFF" if running else "ON"] * RUNS if kind == "all" else ["ON", "OFF"]
            clock = (8 + (7 * number) // 60, (7 * number) % 60, 0)
            env = dict(os.environ, HOURS_WINEPREFIX=prefix, FAKETIME="2026-01-05 %02d:%02d:%02d" % clock)
            runs = [(word, subprocess.Popen([RUN_EXE, onoff, word, "C:\\TOOLS\\START\\"], stdin=subprocess.DEVNULL,
                                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, cwd=work))
                    for word in words]
            ended = [(word, p.wait(timeout=120), p.stdout.read(), p.stderr.read()) for word, p in runs]
            dat = open(os.path.join(folder, "HOURS.DAT"), "rb").read()
            bak = open(os.path.join(folder, "HOURS.BAK"), "rb").read()
            problems = []
            saved = []
            for word, code, out, err in ended:
                if code not in (0, 4) or (code == 4 and word != "OFF") or err.strip():
                    problems.append("%s ended %d: %r %r" % (word, code, out[-200:], err[-200:]))
                # ON saves when it reports the switch-off; OFF when it ends with 0.
                if code == 0 and (word == "OFF" or b"has been turned off at" in out):
                    saved.append(word)
            records = {(chr(r[1]), stamp(r)[:3]) for r in (dat, bak)}
            if len(saved) not in ((1,) if kind == "all" else (1, 2)):
                problems.append("%d runs saved" % len(saved))
            for word in saved:
                if ("a" if word == "ON" else "l", clock) not in records:
                    problems.append("%s saved and is in neither file" % word)
            # The pair as one save leaves it: HOURS.DAT by the last saver, HOURS.BAK what was there before.
            if stamp(dat)[:3] != clock:
                problems.append("HOURS.DAT holds no record of this round: %s" % F.describe(dat))
            if len(saved) == 1 and bak != dat_before:
                problems.append("HOURS.BAK is not the record before the save: %s" % F.describe(bak))
            if len(saved) == 2 and stamp(bak)[:3] != clock:
                problems.append("HOURS.BAK holds neither saver's record: %s" % F.describe(bak))
            if chr(dat[1]) == "l" and dat[1] != bak[1]:
                added = hours(stamp(dat), stamp(bak))
                grown = F.real6_value(dat[14:20]) - F.real6_value(bak[14:20])
                if abs(grown - added) > 1e-6:
                    problems.append("the total grew by %r, the OFF worked %r hours" % (grown, added))
            elif dat[14:20] != bak[14:20]:
                problems.append("ON changed the total")
            # Those that found the pair running since a stamp name the saver's.
            if kind == "all" and not running:
                since = b"working since %d:%02d.00" % clock[:2]
                for word, code, out, err in ended:
                    if b"has been turned off at" not in out and since not in out:
                        problems.append("an ON did not find the pair running since the saver's stamp: %r" % out[-200:])
            status = "ok" if not problems else "FAIL"
            print("round %d (%s): codes %s, saved by %s; %s" % (
                number, " ".join(words), [e[1] for e in ended], saved, status))
            failures += ["round %d: %s" % (number, p) for p in problems]
    finally:
        subprocess.run([RUN_EXE, "--end-prefix", prefix])
        F.remove(work)
    for f in failures:
        print("FAIL " + f)
    print("concurrent runs under wine: %d rounds, %d failed" % (len(ROUNDS), len({f.split(":")[0] for f in failures})))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
