#!/usr/bin/env python3
"""Names of the pair that are no plain files, through onoff ON (on a record
of a computer shut off, so that it saves), onoff OFF (on a running one),
fix_data (the access key, Enter at every prompt), new_data (Y) and
show_data.

A Linux build: at HOURS.DAT, at HOURS.BAK, at HOURS.NEW (where a save writes
its record first) and at HOURS.RUN (the heartbeat), a FIFO, a UNIX socket, a
folder, a link to /dev/null, a link to /dev/zero (a device) and a link to a
FIFO outside the folder. A Windows build under wine: a folder at HOURS.DAT,
a folder at HOURS.BAK, the device NUL (the DataPath "NUL.", so that both
names are "NUL.HOURS.DAT" and "NUL.HOURS.BAK", which Windows takes for the
device), and named pipes: a DataPath of "\\\\.\\pipe\\NAME\\" with a server
at both HOURS.DAT and HOURS.BAK, and with one at HOURS.BAK alone (a pipe
lives only among pipes, so it cannot stand beside a file of the folder).

Anything but a regular file counts as a file that cannot be opened, a link
the run may follow included (it leads to no file), and nothing is ever
opened at such a name, so nothing waits on it and no pipe's server sees a
client (which could act in the run's name):
- where HOURS.DAT is no file: the invalid-path message and code 2
  (show_data: its message on standard error and 2);
- at HOURS.BAK: the save of onoff stops before it has changed anything (5
  at 0000:0020) and new_data at the create of HOURS.BAK (5 at 0000:0042,
  HOURS.DAT already written); fix_data and show_data do not touch HOURS.BAK;
  but the run's own link there is what a save erases (never what it leads
  to), and new_data replaces: the switch is recorded;
- at HOURS.NEW: no save can make its record there, so it stops before it
  has changed anything: onoff with 5 at 0000:0022, fix_data with 5 at
  0000:0030, new_data with the short invalid-path message and 2; the load
  and show_data read the pair as it is (no mend takes it for a save's);
  but the run's own link there is no save's: the mend of the load takes it
  away (new_data too), and the run goes on as without it;
- at HOURS.RUN: no heartbeat is read or written, and every run goes on as
  without one.
Every run ends within 2 s (beyond the 3000 ms pause after a message), leaves
the thing at the name as it was and no other file. On Linux each run is
traced with strace to show that no open of the name succeeded, and a reader
blocked on the FIFO never sees it opened for writing; under wine the pipes'
servers saw nobody connect and no byte come.

Usage: not_plain_files.py BUILD_DIR
"""

import os
import re
import select
import socket
import stat
import subprocess
import sys
import threading

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faultlib as F  # noqa: E402

RUNNING = F.record("a", 7, 0, 0, 5, 1, 2026, 10)
SHUT_OFF = F.record("l", 6, 0, 0, 5, 1, 2026, 10)
FRESH = F.record("a", *F.CLOCK_STAMP, 0)
SHOW_CANNOT_OPEN = b"HOURS.DAT cannot be opened"
PROGRAMS = ["onoff ON", "onoff OFF", "fix_data", "new_data", "show_data"]
SLACK = 2.0  # seconds a run may take beyond its pause
THING = "the thing"  # what is at the name, in a pair expected: there as it was

# Linux: every kind at every name.
NAMES = ["HOURS.DAT", "HOURS.BAK", "HOURS.NEW", "HOURS.RUN"]
KINDS = ["FIFO", "socket", "folder", "link to /dev/null", "link to /dev/zero", "link to a FIFO"]
# Windows: each kind with the name it stands at (where HOURS.DAT is no file,
# HOURS.DAT).
WINDOWS_KINDS = {"a folder at HOURS.DAT": ("HOURS.DAT", "folder"), "a folder at HOURS.BAK": ("HOURS.BAK", "folder"),
                 "the device NUL": ("HOURS.DAT", "device"),
                 "pipes at HOURS.DAT and HOURS.BAK": ("HOURS.DAT", "pipe"),
                 "a pipe at HOURS.BAK alone": ("HOURS.DAT", "pipe")}


def loaded(program):
    return SHUT_OFF if program == "onoff ON" else RUNNING


def switched(program, record):
    """The pair after a switch that the program records on the record."""
    if program == "onoff ON":
        return (F.record("a", *F.CLOCK_STAMP, 10), record)
    if program == "onoff OFF":
        return (F.record("l", *F.CLOCK_STAMP, 11), record)
    if program == "new_data":
        return (FRESH, FRESH)
    return (record, SHUT_OFF)


def expected(name, program, kind):
    """(exit code, what ends the output as faultlib's end_problems takes it,
    HOURS.DAT and HOURS.BAK after)."""
    record = loaded(program)
    # The run's own link, whatever it leads to, is taken away where the pair
    # would erase or replace a file: at HOURS.BAK by a save and new_data, at
    # HOURS.NEW by the mend of every run that loads (and by new_data).
    if kind.startswith("link") and name in ("HOURS.BAK", "HOURS.NEW") and program != "show_data":
        if name == "HOURS.BAK" and program == "fix_data":
            return 0, None, (record, THING)
        return 0, None, switched(program, record)
    if name == "HOURS.DAT":
        if program == "show_data":
            return 2, SHOW_CANNOT_OPEN, (THING, SHUT_OFF)
        return 2, F.SHORT_INVALID_PATH if program == "new_data" else F.LONG_INVALID_PATH, (THING, SHUT_OFF)
    if name == "HOURS.BAK":
        if program in ("onoff ON", "onoff OFF"):
            return 5, "005 0020", (record, THING)
        if program == "new_data":
            return 5, "005 0042", (FRESH, THING)
        return 0, None, (record, THING)
    if name == "HOURS.NEW":
        if program in ("onoff ON", "onoff OFF"):
            return 5, "005 0022", (record, SHUT_OFF)
        if program == "fix_data":
            return 5, "005 0030", (record, SHUT_OFF)
        if program == "new_data":
            return 2, F.SHORT_INVALID_PATH, (record, SHUT_OFF)
        return 0, None, (record, SHUT_OFF)
    # HOURS.RUN: the switch is recorded all the same.
    if program == "onoff ON":
        return 0, b"hours of work.", (F.record("a", *F.CLOCK_STAMP, 10), record)
    if program == "onoff OFF":
        return 0, b"hours of work.", (F.record("l", *F.CLOCK_STAMP, 11), record)
    if program == "new_data":
        return 0, None, (FRESH, FRESH)
    return 0, None, (record, SHUT_OFF)


def end_of_run(program, result, wanted_code, ending):
    """How the run ended, and how soon: within SLACK beyond the pause of a message."""
    if result.code == "timeout":
        return ["the run did not end in time"]
    problems = F.end_problems(result.code, result.stdout, result.stderr, wanted_code, ending,
                              on_stderr=program == "show_data")
    pause = 3.0 if result.code == 2 and program != "show_data" else 0.0
    if result.seconds > pause + SLACK:
        problems.append("took %.2f s" % result.seconds)
    return problems


def keys_of(program, access):
    return {"fix_data": access.encode() + b"\n" * 9, "new_data": b"Y"}.get(program, b"")


def words_of(program):
    return program.split()[1:]


# --- the Linux build --------------------------------------------------------

def make(kind, path, outside):
    """Puts the thing at path; gives what must be closed afterwards."""
    if kind == "FIFO":
        os.mkfifo(path)
    elif kind == "socket":
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.bind(path)
        s.listen(1)
        return s
    elif kind == "folder":
        os.mkdir(path)
    elif kind == "link to a FIFO":
        os.mkfifo(os.path.join(outside, "fifo"))
        os.symlink(os.path.join(outside, "fifo"), path)
    else:
        os.symlink(kind.split()[-1], path)
    return None


def what_is(path):
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        return "missing"
    if stat.S_ISLNK(st.st_mode):
        return "link to " + os.readlink(path)
    return {stat.S_IFIFO: "FIFO", stat.S_IFSOCK: "socket", stat.S_IFDIR: "folder", stat.S_IFREG: "file"}.get(
        stat.S_IFMT(st.st_mode), "other")


def content_of(path):
    """A regular file's bytes; for anything else (a link to /dev/zero
    included) what it is, never read."""
    kind = what_is(path)
    return F.read_or_none(path) if kind == "file" else kind


class FifoReader:
    """A reader that waits on a FIFO: its open returns only when something
    opens the FIFO for writing."""

    def __init__(self, path):
        self.path, self.opened, self.got = path, threading.Event(), b""
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        fd = os.open(self.path, os.O_RDONLY)
        self.opened.set()
        chunks = []
        while True:
            chunk = os.read(fd, 4096)
            if not chunk:
                break
            chunks.append(chunk)
        os.close(fd)
        self.got = b"".join(chunks)

    def release(self):
        """True when the FIFO was opened for writing before this release."""
        was_opened = self.opened.wait(0.2)
        if not was_opened:
            fd = os.open(self.path, os.O_WRONLY | os.O_NONBLOCK)  # a reader waits, so this never blocks
            os.close(fd)
        self.thread.join(5)
        return was_opened


def opens_of(trace, name):
    """The lines of the trace where an open of the name (or a truncate)
    succeeded."""
    call = re.compile(r'^(?:open|openat|openat2|creat|truncate)\(.*"(?:[^"]*/)?%s".*\)\s+=\s+\d+' % re.escape(name))
    return [line for line in trace.splitlines() if call.match(line)]


def run_case(build, work, name, kind, program):
    case = "%s a %s, %s" % (name, kind, program)
    root = F.scratch_in(work, case)
    folder, outside = os.path.join(root, "d"), os.path.join(root, "outside")
    os.makedirs(folder)
    os.makedirs(outside)
    record = loaded(program)
    for pair_name, content in (("HOURS.DAT", record), ("HOURS.BAK", SHUT_OFF)):
        if pair_name != name:
            with open(os.path.join(folder, pair_name), "wb") as f:
                f.write(content)
    path = os.path.join(folder, name)
    held = make(kind, path, outside)
    fifo = path if kind == "FIFO" else os.path.join(outside, "fifo") if kind == "link to a FIFO" else None
    reader = FifoReader(fifo) if fifo else None
    before = what_is(path)
    argv = [getattr(build, program.split()[0])] + words_of(program) + ["d/"]
    problems = []
    try:
        result = F.run_program(argv, cwd=root, stdin=keys_of(program, build.access), timeout=10,
                               strace=["-e", "trace=open,openat,openat2,creat,truncate"])
    finally:
        written = reader.release() if reader else False
        if held:
            readable = select.select([held], [], [], 0)[0]
            held.close()
            if readable:
                problems.append("something connected to the socket")
    code, ending, pair_after = expected(name, program, kind)
    problems += end_of_run(program, result, code, ending)
    if written or (reader and reader.got):
        problems.append("the FIFO was opened for writing (%d bytes came)" % len(reader.got))
    taken = kind.startswith("link") and program != "show_data" and (
        name == "HOURS.NEW" or (name == "HOURS.BAK" and program != "fix_data"))
    for line in opens_of(result.trace, name):
        # Once the link is gone, a save makes a HOURS.NEW of its own there.
        if taken and "O_EXCL" in line:
            continue
        problems.append("opened: %s" % line.strip())
    after = what_is(path)
    if taken:
        want = "missing" if name == "HOURS.NEW" else "file"
        if after != want:
            problems.append("the run's own link at %s: it is now %s, expected %s" % (name, after, want))
    elif after != before:
        problems.append("%s was %s, is now %s" % (name, before, after))
    for pair_name, want in zip(("HOURS.DAT", "HOURS.BAK"), pair_after):
        if pair_name == name and not taken:
            continue
        now = content_of(os.path.join(folder, pair_name))
        if now != want:
            problems.append("%s is %s, expected %s" % (pair_name, now if isinstance(now, str) else F.describe(now),
                                                       F.describe(want)))
    if fifo and not stat.S_ISFIFO(os.lstat(fifo).st_mode):
        problems.append("the FIFO is gone")
    extra = [n for n in F.other_files(folder) if n != name]
    if extra:
        problems.append("files left in the folder: %s" % extra)
    F.remove(root)
    outcome = "%s at %s: exit %r" % (program, name, result.code)
    return case, problems, outcome


def linux(build_dir):
    build = F.Build(build_dir)
    programs = [p for p in PROGRAMS if p != "show_data" or build.show_data]
    if not build.show_data:
        print("note: no show_data in this build")
    cases = [(n, k, p) for n in NAMES for k in KINDS for p in programs]
    tally = F.Tally("not plain files")
    with F.scratch_folder("hours-not-plain-files-") as work:
        tally.add_all(F.parallel(lambda c: run_case(build, work, *c), cases))
    return tally.finish()


# --- the Windows build under wine -------------------------------------------

class PipeServer:
    """pipe_server.exe in the test's prefix, serving the pipes of a case."""

    def __init__(self, W, build, prefix, names, cwd):
        self.process = subprocess.Popen([W.RUN_EXE, build.tools["pipe_server"]] + names, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, cwd=cwd,
                                        env=dict(os.environ, HOURS_WINEPREFIX=prefix, FAKETIME=F.CLOCK, TZ="UTC"))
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


def run_windows_case(W, build, prefix, number, kind, program):
    case = "%s, %s" % (kind, program)
    # On drive C, as the DataPath names it.
    root = os.path.join(prefix, "drive_c", "cases", "case%d" % number)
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
            F.write_pair(folder, loaded(program), None)
    elif "pipe" in kind:
        data_path = "\\\\.\\pipe\\%s\\" % pipes
        names = ["HOURS.BAK"] if kind.endswith("alone") else ["HOURS.DAT", "HOURS.BAK"]
        server = PipeServer(W, build, prefix, [pipes + "\\" + n for n in names], root)
        if server.said != b"listening":
            server.finish()
            return case, ["the pipes' server did not start: %r" % server.said], "not set up"
    other = {"a folder at HOURS.DAT": "HOURS.BAK", "a folder at HOURS.BAK": "HOURS.DAT"}.get(kind)
    argv = [build.programs[program.split()[0]]] + words_of(program) + [data_path]
    keys = keys_of(program, build.access).replace(b"\n", b"\r\n")
    problems = []
    result = W.run(prefix, argv, keys, root, timeout=30, environment={"TZ": "UTC"})
    if server:
        seen = server.finish()
        if seen != b"connected 0 bytes 0":
            problems.append("the pipes' server saw: %s" % seen.decode(errors="replace"))
    name, thing = WINDOWS_KINDS[kind]
    wanted, ending, pair_after = expected(name, program, thing)
    problems += end_of_run(program, result, wanted, ending)
    if other:
        if not os.path.isdir(os.path.join(folder, name)) or os.listdir(os.path.join(folder, name)):
            problems.append("%s is no longer an empty folder" % name)
        now, want = F.read_or_none(os.path.join(folder, other)), pair_after[other == "HOURS.BAK"]
        if now != want:
            problems.append("%s is %s, expected %s" % (other, F.describe(now), F.describe(want)))
    # The pair's two names where a folder stands at one of them, nothing else
    # anywhere but the log and the heartbeat of a run that saved.
    names = sorted(set(os.listdir(folder)) - {"HOURS.LOG", "HOURS.RUN"})
    if names != (["HOURS.BAK", "HOURS.DAT"] if other else []):
        problems.append("the folder holds %s" % names)
    if os.listdir(root) != ["d"]:
        problems.append("the current folder holds %s" % sorted(os.listdir(root)))
    F.remove(root)
    return case, problems, "%s, %s: exit %r" % (kind, program, result.code)


def windows(build_dir):
    W = F.windows_lib()
    build = W.WindowsBuild(build_dir, tools=["pipe_server"])
    tally = F.Tally("names that are no files, Windows build")

    cases = [(n, k, p) for n, (k, p) in enumerate((k, p) for k in WINDOWS_KINDS for p in PROGRAMS)]
    return W.tally_in_prefix(build.state, "hours-wine-not-plain-files-", tally, cases,
                             lambda c, work, prefix: run_windows_case(W, build, prefix, *c))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    return windows(sys.argv[1]) if F.is_windows_build(sys.argv[1]) else linux(sys.argv[1])


if __name__ == "__main__":
    sys.exit(main())
