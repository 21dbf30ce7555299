#!/usr/bin/env python3
"""Names of the pair that are no files on a disk, for the Windows build under
wine: a folder at HOURS.DAT, a folder at HOURS.BAK, the device NUL (the
DataPath "NUL.", so that both names are "NUL.HOURS.DAT" and "NUL.HOURS.BAK",
which Windows takes for the device), and named pipes: a DataPath of
"\\\\.\\pipe\\NAME\\" with a server at both HOURS.DAT and HOURS.BAK, and with
one at HOURS.BAK alone (a pipe lives only among pipes, so it cannot stand
beside a file of the folder). Each through onoff ON (on a record of a
computer shut off, so that it saves), onoff OFF (on a running one), fix_data
(the access key, Enter at every prompt), new_data (Y) and show_data.

What is no file counts as a file that cannot be opened, and a name among
the devices or the pipes is never opened, so nothing waits on it and no
pipe's server sees a client (which could act in the run's name):
- where HOURS.DAT is no file: the invalid-path message and code 2
  (show_data: its message on standard error and 2);
- a folder at HOURS.BAK: the save of onoff stops at the erase (5 at
  0000:0020) and new_data at the create of HOURS.BAK (5 at 0000:0042,
  HOURS.DAT already written); fix_data and show_data do not touch HOURS.BAK.
Every run ends within 2 s beyond the 3000 ms pause after a message, the
folder stays a folder, no other file appears, and the pipes' servers saw
nobody connect and no byte come.

Usage: not_plain_files.py BUILD_DIR
"""

import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import winelib as W  # noqa: E402
from winelib import F, RUN_EXE  # noqa: E402


RUNNING = F.record("a", 7, 0, 0, 5, 1, 2026, 10)
SHUT_OFF = F.record("l", 6, 0, 0, 5, 1, 2026, 10)
FRESH = F.record("a", *F.CLOCK_STAMP, 0)
SHOW_CANNOT_OPEN = b"HOURS.DAT cannot be opened"
KINDS = ["a folder at HOURS.DAT", "a folder at HOURS.BAK", "the device NUL",
         "pipes at HOURS.DAT and HOURS.BAK", "a pipe at HOURS.BAK alone"]
PROGRAMS = ["onoff ON", "onoff OFF", "fix_data", "new_data", "show_data"]
SLACK = 2.0  # seconds a run may take beyond its pause


def program_runs(build):
    """Each program's command and keys, as the table names them."""
    exe = build.programs
    keys = build.access.encode() + b"\r\n" * 9
    return {"onoff ON": ([exe["onoff"], "ON"], b""), "onoff OFF": ([exe["onoff"], "OFF"], b""),
            "fix_data": ([exe["fix_data"]], keys), "new_data": ([exe["new_data"]], b"Y"),
            "show_data": ([exe["show_data"]], b"")}


def expected(kind, program):
    """(exit code, what ends the output, HOURS.DAT afterwards or None when it
    stays)."""
    if kind != "a folder at HOURS.BAK":
        if program == "show_data":
            return 2, SHOW_CANNOT_OPEN, None
        return 2, F.SHORT_INVALID_PATH if program == "new_data" else F.LONG_INVALID_PATH, None
    if program.startswith("onoff"):
        return 5, b"Runtime error 005 at 0000:0020.", None
    if program == "new_data":
        return 5, b"Runtime error 005 at 0000:0042.", FRESH
    return 0, None, None


def wine_env(prefix):
    return dict(os.environ, HOURS_WINEPREFIX=prefix, FAKETIME=F.CLOCK, TZ="UTC")


class PipeServer:
    """pipe_server.exe in the test's prefix, serving the pipes of a case."""

    def __init__(self, build, prefix, names, cwd):
        self.process = subprocess.Popen([RUN_EXE, build.tools["pipe_server"]] + names, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, cwd=cwd, env=wine_env(prefix))
        self.said = self.process.stdout.readline().strip()

    def finish(self):
        """What it saw: "connected N bytes M"."""
        self.process.stdin.close()
        try:
            told = self.process.stdout.read().strip()
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            told = b"no end"
        return told


def run_case(build, prefix, work, number, kind, program):
    case = "%s, %s" % (kind, program)
    root = os.path.join(work, "case%d" % number)
    folder = os.path.join(root, "d")
    os.makedirs(folder)
    pipes = "hours-special-%d-%d" % (os.getpid(), number)
    data_path = {"the device NUL": "NUL."}.get(kind, "C:\\cases\\case%d\\d\\" % number)
    server = None
    if kind.startswith("a folder"):
        name = kind.split()[-1]
        os.mkdir(os.path.join(folder, name))
        if name == "HOURS.DAT":
            F.write_pair(folder, None, SHUT_OFF)
        else:
            F.write_pair(folder, SHUT_OFF if program == "onoff ON" else RUNNING, None)
    elif "pipe" in kind:
        data_path = "\\\\.\\pipe\\%s\\" % pipes
        names = ["HOURS.BAK"] if kind.endswith("alone") else ["HOURS.DAT", "HOURS.BAK"]
        server = PipeServer(build, prefix, [pipes + "\\" + n for n in names], root)
        if server.said != b"listening":
            server.finish()
            return case, ["the pipes' server did not start: %r" % server.said], "not set up"
    other = {"a folder at HOURS.DAT": "HOURS.BAK", "a folder at HOURS.BAK": "HOURS.DAT"}.get(kind)
    other_before = F.read_or_none(os.path.join(folder, other)) if other else None
    argv, keys = program_runs(build)[program]
    problems = []
    start = time.monotonic()
    try:
        result = subprocess.run([RUN_EXE] + argv + [data_path], input=keys, cwd=root, env=wine_env(prefix),
                                capture_output=True, timeout=30)
        code, out, err = result.returncode, result.stdout, result.stderr
    except subprocess.TimeoutExpired:
        code, out, err = "timeout", b"", b""
    seconds = time.monotonic() - start
    if server:
        seen = server.finish()
        if seen != b"connected 0 bytes 0":
            problems.append("the pipes' server saw: %s" % seen.decode(errors="replace"))
    wanted, ending, dat_after = expected(kind, program)
    if code == "timeout":
        problems.append("the run did not end within 30 s")
    elif code != wanted:
        problems.append("exit %r, expected %d; output %r %r" % (code, wanted, out[-200:], err[-200:]))
    elif program == "show_data" and ending and ending not in err:
        problems.append("standard error %r, expected %r" % (err[-120:], ending))
    elif program != "show_data" and ending and not out.rstrip(b"\r\n").endswith(ending):
        problems.append("the output ends %r, expected %r" % (out[-120:], ending))
    pause = 3.0 if code == 2 and program != "show_data" else 0.0
    if code != "timeout" and seconds > pause + SLACK:
        problems.append("took %.2f s" % seconds)
    if other:
        name = os.path.join(folder, kind.split()[-1])
        if not os.path.isdir(name) or os.listdir(name):
            problems.append("%s is no longer an empty folder" % kind.split()[-1])
        now, wanted_other = F.read_or_none(os.path.join(folder, other)), dat_after or other_before
        if now != wanted_other:
            problems.append("%s is %s, expected %s" % (other, F.describe(now), F.describe(wanted_other)))
    # The pair's two names where a folder stands at one of them, nothing else
    # anywhere but the log and the heartbeat of a run that saved.
    names = sorted(set(os.listdir(folder)) - {"HOURS.LOG", "HOURS.RUN"})
    if names != (["HOURS.BAK", "HOURS.DAT"] if other else []):
        problems.append("the folder holds %s" % names)
    if os.listdir(root) != ["d"]:
        problems.append("the current folder holds %s" % sorted(os.listdir(root)))
    F.remove(root)
    return case, problems, "%s, %s: exit %r" % (kind, program, code)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = W.WindowsBuild(sys.argv[1], tools=["pipe_server"])
    tally = F.Tally("names that are no files, Windows build")

    def cases_in(work, prefix):
        cases_folder = os.path.join(prefix, "drive_c", "cases")
        os.makedirs(cases_folder)
        cases = [(n, k, p) for n, (k, p) in enumerate((k, p) for k in KINDS for p in PROGRAMS)]
        tally.add_all(F.parallel(lambda c: run_case(build, prefix, cases_folder, *c), cases, workers=8))
        return tally.finish()
    return W.in_prefix(build.state, "hours-wine-not-plain-files-", cases_in)


if __name__ == "__main__":
    sys.exit(main())
