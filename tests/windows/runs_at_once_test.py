#!/usr/bin/env python3
"""Runs of the Windows programs at once on one pair, under wine: the rounds
of tests/faults/runs_at_once.py, its plan and its checks, through a runner
of the Windows build.

Each round is eight runs on one pair (onoff ON and OFF mixed, fix_data
adding 1000 hours and new_data answering Y with their keys from pipes,
show_data --json), the clock frozen at the round's moment. The runner writes
the round's command lines and keys into the round's folder and starts
start_together.exe through run_exe.sh: one user namespace for the round, the
one wineserver of the test's private prefix, the clock faked. It creates
every run suspended, with its keys (lines ending in CR LF, as a Windows
program or batch file gives them) waiting in a pipe that is closed behind
them, and then lets all of them go at once. After each round, as on Linux:
the folder holds HOURS.DAT and HOURS.BAK and nothing else, 20 bytes each;
every run ended with 0, 4 (OFF on a shut-off record) or 6 with one of its
two messages, none with a run-time stop, none hung; the runs that ended
with 0 or 4 fit one order of single runs that ends with the pair found.
When wine cannot create one of a round's runs, or start_together.exe itself
(it happens now and then under load), none of them has run yet, and the
round starts again; each such start is printed.

HOURS_WINE_PAIR_ROUNDS rounds (60) over HOURS_WINE_PAIR_LANES pairs side by
side (6), HOURS_WINE_PAIR_SEED (1): the lanes share the wineserver, as
programs of one Windows machine share its kernel.

Usage: runs_at_once_test.py BUILD_DIR
"""

import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True
import winelib as W  # noqa: E402
from winelib import F, RUN_EXE  # noqa: E402
import runs_at_once as R  # noqa: E402

RUN_SECONDS = 60  # a run still going after this has hung


def windows_name(path):
    """A Linux path as the programs see it: wine gives the Linux root as drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def read(path):
    return F.read_or_none(path) or b""


STARTS = 3  # tries at a round that did not get as far as letting its runs go


def wine_runner(build, prefix, restarts):
    """The runner of run_rounds; restarts gathers what was told at each round
    that had to start again because its runs could not all be created, or
    start_together.exe itself did not start (none of the round had run)."""
    def run(commands, cwd, clock):
        plan = os.path.join(cwd, "plan")
        F.remove(plan)
        os.makedirs(plan)
        for k, (argv, keys) in enumerate(commands):
            line = subprocess.list2cmdline([windows_name(argv[0])] + list(argv[1:]))
            with open(os.path.join(plan, "%d.line" % k), "w", encoding="utf-8") as f:
                f.write(line)
            with open(os.path.join(plan, "%d.keys" % k), "wb") as f:
                f.write(keys.replace(b"\n", b"\r\n"))
        env = dict(os.environ, HOURS_WINEPREFIX=prefix, FAKETIME=clock, TZ="UTC")
        argv = [RUN_EXE, "--state", build.state, build.tools["start_together"], "plan", str(len(commands)), str(RUN_SECONDS)]
        for _ in range(STARTS):
            try:
                started = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                         timeout=RUN_SECONDS + 60)
                failed = None if started.returncode == 0 else "start_together.exe ended with %d: %r" % (
                    started.returncode, started.stderr[-300:])
            except subprocess.TimeoutExpired:
                failed = "timeout"
                break
            if started.returncode == 0 or os.path.exists(os.path.join(plan, "going")):
                break
            restarts.append("exit %d: %s" % (started.returncode, (started.stderr + started.stdout).decode(
                errors="replace").strip()))
        results = []
        for k in range(len(commands)):
            out, err = read(os.path.join(plan, "%d.out" % k)), read(os.path.join(plan, "%d.err" % k))
            end = read(os.path.join(plan, "%d.end" % k)).split()
            if failed or len(end) != 2:
                results.append(F.Result(failed or "no end written", out, err))
                continue
            code = "timeout" if end[0] == b"timeout" else int(end[0])
            results.append(F.Result(code, out, err, seconds=int(end[1]) / 1000.0))
        F.remove(plan)
        return results
    return run


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = W.WindowsBuild(sys.argv[1], tools=["start_together"])
    rounds = int(os.environ.get("HOURS_WINE_PAIR_ROUNDS", "60"))
    lanes = max(1, min(rounds, int(os.environ.get("HOURS_WINE_PAIR_LANES", "6"))))
    seed = os.environ.get("HOURS_WINE_PAIR_SEED", "1")
    tally = F.Tally("runs at once under wine, %d rounds of 8 runs on %d pairs (seed %s)" % (rounds, lanes, seed))
    start = time.monotonic()

    def rounds_in(work, prefix):
        # The pairs on drive C, where a Windows machine keeps them.
        pairs = os.path.join(prefix, "drive_c", "rounds")
        os.makedirs(pairs)
        restarts = []
        R.run_rounds(build.programs, wine_runner(build, prefix, restarts), rounds, lanes, pairs, seed, build.access,
                     tally)
        for told in restarts:
            print("  a round started again: %s" % told)
        print("  %.1f s" % (time.monotonic() - start))
        return tally.finish()
    return W.in_prefix(build.state, "hours-wine-runs-at-once-", rounds_in)


if __name__ == "__main__":
    sys.exit(main())
