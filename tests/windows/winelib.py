"""What the Windows tests in Python share: the .exe's of a Windows build,
and a wine prefix of the test's own around its cases.

Every .exe starts through run_exe.sh: wine under `unshare -r` (where a clock
set fails, so none reaches this machine), a private prefix, the clock faked.
"""

import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "faults"))
import faultlib as F  # noqa: E402

RUN_EXE = os.path.join(HERE, "run_exe.sh")


class WindowsBuild:
    """A Windows build folder: programs[name] for the four programs, tools[name]
    for the named helpers of tests/windows, the access character, and the
    folder of run_exe.sh's state (its prefix template)."""

    def __init__(self, build_dir, tools=()):
        self.dir = os.path.abspath(build_dir)
        self.state = os.path.join(self.dir, "wine")
        self.programs = {name: os.path.join(self.dir, name, name + ".exe")
                         for name in ("onoff", "fix_data", "new_data", "show_data")}
        self.tools = {name: os.path.join(self.dir, "tests", "windows", name + ".exe") for name in tools}
        self.access = F.access_character(self.dir)
        for program in list(self.programs.values()) + list(self.tools.values()):
            if not os.path.isfile(program):
                sys.exit("not built: %s" % program)


def run(prefix, argv, stdin, cwd, timeout=60, environment=None):
    """One run of a .exe (or of wine's own cmd) in the prefix, through
    run_exe.sh with the clock at faultlib's CLOCK: its faultlib Result, the
    code "timeout" for a run that did not end in time. environment: more
    variables for the run (TZ)."""
    env = dict(os.environ, HOURS_WINEPREFIX=prefix, FAKETIME=F.CLOCK, **(environment or {}))
    start = time.monotonic()
    try:
        p = subprocess.run([RUN_EXE] + list(argv), input=stdin, cwd=cwd, env=env, capture_output=True,
                           timeout=timeout)
        return F.Result(p.returncode, p.stdout, p.stderr, seconds=time.monotonic() - start)
    except subprocess.TimeoutExpired as e:
        return F.Result("timeout", e.stdout or b"", e.stderr or b"", seconds=time.monotonic() - start)


def in_prefix(state, scratch_prefix, body):
    """body(work, prefix) with a scratch folder and a fresh wine prefix in it,
    made from run_exe.sh's state folder; the prefix is ended (its server and
    services stopped) and the folder removed whatever happens. Gives what
    body gives, or 1 when no prefix could be made."""
    with F.scratch_folder(scratch_prefix) as work:
        prefix = os.path.join(work, "prefix")
        try:
            if subprocess.run([RUN_EXE, "--state", state, "--new-prefix", prefix]).returncode:
                print("FAIL: no wine prefix")
                return 1
            return body(work, prefix)
        finally:
            subprocess.run([RUN_EXE, "--end-prefix", prefix])


def tally_in_prefix(state, scratch_prefix, tally, items, check, workers=8):
    """The cases of a fault script: check(item, work, prefix) for each of
    items, workers of them side by side, in one scratch folder and one fresh
    prefix (in_prefix), each giving (name, problems, outcome) to tally. Gives
    what tally.finish() gives, or 1 when no prefix could be made."""
    def body(work, prefix):
        tally.add_all(F.parallel(lambda item: check(item, work, prefix), items, workers=workers))
        return tally.finish()
    return in_prefix(state, scratch_prefix, body)
