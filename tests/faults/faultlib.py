"""What the fault scripts share: the records and their bytes, the built
programs run the only way they may be run here (in a user namespace, where
setting the clock fails, with the clock faked), and the checks of a case's
end: the exit code, the message or the run-time stop line, the pair's state
and the other files of its folder, for the Linux and the Windows build alike.

Every run of a built Linux program goes through run_program(): `unshare -rm`
(a user namespace, where setting the clock fails, and a mount namespace for a
private /dev/shm and the mount tests), then faketime with a frozen clock. A
script that runs on both builds tells a Windows build by is_windows_build()
and runs its .exe files through tests/windows/winelib.py (windows_lib()).
"""

import atexit
import math
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from contextlib import contextmanager

CLOCK = "2026-01-05 08:00:00"  # the frozen clock of every run (a Monday)
CLOCK_STAMP = (8, 0, 0, 5, 1, 2026)  # Hour, Minute, Second, Day, Month, Year

LONG_INVALID_PATH = b'\x07 Invalid path for HOURS.DAT !!!  ( correct would be e.g. "C:\\TOOLS\\START\\" )\x07'
SHORT_INVALID_PATH = b"\x07 Invalid path for HOURS.DAT !!!\x07"
CHANGED_MEANWHILE = b"\x07 HOURS.DAT was changed by another program meanwhile !!!  Nothing was saved.\x07"
# The stop line is written where the cursor stands, so past column 80 it goes
# on in the next row: a line end may stand between any two of its characters.
def _stop_line_pattern():
    parts = [re.escape(c.encode()) if c not in "DH" else {"D": rb"\d", "H": rb"[0-9A-F]"}[c]
             for c in "Runtime error DDD at HHHH:HHHH."]
    pattern = rb"(?:\r\n)?".join(parts)
    return re.compile(pattern + rb"\r\n$")


STOP_LINE = _stop_line_pattern()

# The error numbers of the run-time stop for the errno values that are injected.
ERROR_NUMBERS = {
    "ENOENT": {2, 3},  # file not found; a directory that is not found is path not found
    "EACCES": {5},
    "EROFS": {150},
    "ENOSPC": {101},
    "EIO": {152},
    "EMFILE": {4},
}


# --- records -------------------------------------------------------------

def real6(value):
    """The six bytes of a value: exponent byte with bias 129, 39-bit fraction
    with a hidden 1, sign in the top bit; a half rounds away from zero."""
    if value == 0:
        return bytes(6)
    negative = value < 0
    m = abs(value)
    k = math.frexp(m)[1] - 1  # 2^k <= m < 2^(k+1)
    n = math.floor(m * 2 ** (39 - k) + 0.5)
    if n == 2 ** 40:
        n, k = 2 ** 39, k + 1
    e, f = k + 129, n - 2 ** 39
    assert 1 <= e <= 255
    return bytes([e, f & 0xFF, (f >> 8) & 0xFF, (f >> 16) & 0xFF, (f >> 24) & 0xFF,
                  ((f >> 32) & 0x7F) | (0x80 if negative else 0)])


def real6_value(b):
    if b[0] == 0:
        return 0.0
    f = int.from_bytes(b[1:6], "little") & (2 ** 39 - 1)
    v = (2 ** 39 + f) * 2.0 ** (b[0] - 168)
    return -v if b[5] & 0x80 else v


def record(status, hour, minute, second, day, month, year, total, status_length=1):
    """A 20-byte HoursRecord: Status length and character, the stamp as signed
    16-bit little-endian fields, then the total as Real6 (a value or 6 bytes)."""
    total_bytes = total if isinstance(total, (bytes, bytearray)) else real6(total)
    return struct.pack("<BB6h", status_length, ord(status), hour, minute, second, day, month, year) + bytes(total_bytes)


def describe(content):
    if content is None:
        return "missing"
    if len(content) != 20:
        return "%d bytes %s" % (len(content), content.hex(" "))
    length, status, h, mi, s, d, mo, y = struct.unpack("<BB6h", content[:14])
    return "len %d status %r %d:%02d:%02d %d-%d-%d total %r" % (
        length, chr(status), h, mi, s, mo, d, y, real6_value(content[14:]))


# --- the build -----------------------------------------------------------

def access_character(build_dir):
    """FIX_DATA's access character as the build folder was configured with."""
    cache = os.path.join(build_dir, "CMakeCache.txt")
    if os.path.exists(cache):
        for line in open(cache, encoding="utf-8", errors="replace"):
            if line.startswith("HOURS_ACCESS_CHARACTER:"):
                return line.rstrip("\n").split("=", 1)[1]
    return "#"


def is_windows_build(build_dir):
    """A build whose programs are .exe files is a Windows build."""
    return os.path.isfile(os.path.join(build_dir, "onoff", "onoff.exe"))


def windows_lib():
    """tests/windows/winelib.py: the .exe files of a Windows build run under
    wine, in a prefix of the test's own."""
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows")
    if folder not in sys.path:
        sys.path.insert(0, folder)
    import winelib
    return winelib


class Build:
    def __init__(self, build_dir):
        self.dir = os.path.abspath(build_dir)
        self.onoff = os.path.join(self.dir, "onoff", "onoff")
        self.fix_data = os.path.join(self.dir, "fix_data", "fix_data")
        self.new_data = os.path.join(self.dir, "new_data", "new_data")
        self.show_data = os.path.join(self.dir, "show_data", "show_data")  # None in a build without it
        if not os.access(self.show_data, os.X_OK):
            self.show_data = None
        self.access = access_character(self.dir)
        for program in (self.onoff, self.fix_data, self.new_data):
            if not os.access(program, os.X_OK):
                sys.exit("not built: %s" % program)


def sanitizer_environment(env, traced):
    """A build with AddressSanitizer must not look for leaks under strace
    (the leak check stops the threads with ptrace, which strace holds), and
    its allocator must not read the clock (with faketime's library in front,
    that first clock reading sets faketime up, which allocates: a deadlock)."""
    env = dict(env)
    extra = "allocator_release_to_os_interval_ms=-1:exitcode=199"
    if traced:
        extra += ":detect_leaks=0"
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":" + extra).strip(":")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1:exitcode=199")
    return env


class Result:
    def __init__(self, code, stdout, stderr, trace="", seconds=0.0):
        self.code, self.stdout, self.stderr, self.trace = code, stdout, stderr, trace
        self.seconds = seconds  # wall time of the run

    def stop_number(self):
        """The error number of the stop line that ends the output, or None."""
        m = STOP_LINE.search(self.stdout)
        if not m:
            return None
        digits = re.sub(rb"\D", b"", m.group(0).split(b"at")[0])
        return int(digits)

    def stop_line(self):
        """(the error number, the place as its four hex digits) of the stop
        line that ends the output, or None."""
        m = STOP_LINE.search(self.stdout)
        if not m:
            return None
        text = m.group(0).replace(b"\r\n", b"").decode()
        found = re.match(r"Runtime error (\d{3}) at 0000:([0-9A-F]{4})\.$", text)
        return int(found.group(1)), found.group(2)


def _faketime_library():
    for folder in ("/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib"):
        path = os.path.join(folder, "faketime", "libfaketime.so.1")
        if os.path.exists(path):
            return path
    sys.exit("faketime's library libfaketime.so.1 not found (apt-get install faketime)")


FAKETIME_LIBRARY = _faketime_library()


# Where HOURS.LCK cannot be used (a read-only folder, another user's lock
# file), a run locks a file of its user's runtime folder instead. Every run
# of a script gets the script's own (0700, removed at its end), so that no
# run leaves a lock file in this machine's /run.
def _runtime_folder():
    folder = tempfile.mkdtemp(prefix="hours-runtime-", dir=os.environ.get("TMPDIR", "/tmp"))
    atexit.register(shutil.rmtree, folder, True)
    return folder


RUNTIME_FOLDER = _runtime_folder()
os.environ["XDG_RUNTIME_DIR"] = RUNTIME_FOLDER


def run_program(argv, cwd, stdin=b"", strace=None, mount_script=None, timeout=60, clock=CLOCK,
                stdin_file=None, then_cat=False):
    """Runs a built program in a user namespace with the clock frozen at
    `clock`. strace: a list of strace options (the trace goes to a file, read
    back into Result.trace). mount_script: a shell script run inside
    `unshare -rm` (as the namespace's root) with the program's command as
    its arguments: it mounts, runs "$@" and saves what it must show, since
    the mounts end with the namespace. stdin_file: a file to read instead of
    the bytes of stdin; then_cat: after the program, `cat` prints what it left
    of its input (the exit code stays the program's)."""
    log = None
    command = list(argv)
    if strace is not None:
        fd, log = tempfile.mkstemp(prefix="trace-", dir=os.environ.get("TMPDIR", "/tmp"))
        os.close(fd)
        command = ["strace", "-qq", "-o", log] + strace + ["--"] + command
    # faketime's library put in front of the program (and of strace) rather
    # than its wrapper, which runs the program as a child and would stand
    # between the program and its exit status (a SIGKILL becomes its "Caught
    # Killed", exit 1). The clock is an absolute time: it stands still.
    command = ["env", "LD_PRELOAD=" + FAKETIME_LIBRARY, "FAKETIME=" + clock,
               "FAKETIME_DONT_FAKE_MONOTONIC=1"] + command
    env = sanitizer_environment(os.environ, strace is not None)
    for name in ("LD_PRELOAD", "FAKETIME", "FAKETIME_SHARED"):
        env.pop(name, None)
    # A /dev/shm of the run's own, mounted before anything has faketime's
    # library: it keeps a file there named after the pid, which a process
    # that execs or is killed leaves behind for a later one of that pid.
    private_shm = "mount -t tmpfs -o size=1m hours-shm /dev/shm\n"
    if mount_script is not None:
        command = ["unshare", "-rm", "sh", "-ec", private_shm + mount_script, "sh"] + command
    elif then_cat:
        command = ["unshare", "-rm", "sh", "-ec", private_shm + 'set +e; "$@"; code=$?; cat; exit $code', "sh"] + command
    else:
        command = ["unshare", "-rm", "sh", "-ec", private_shm + 'exec "$@"', "sh"] + command
    start = time.monotonic()
    try:
        if stdin_file is not None:
            with open(stdin_file, "rb") as keys:
                p = subprocess.run(command, cwd=cwd, stdin=keys, capture_output=True, env=env, timeout=timeout)
        else:
            p = subprocess.run(command, cwd=cwd, input=stdin, capture_output=True, env=env, timeout=timeout)
        code = p.returncode
        out, err = p.stdout, p.stderr
    except subprocess.TimeoutExpired as e:
        code, out, err = "timeout", e.stdout or b"", e.stderr or b""
    trace = ""
    if log:
        with open(log, encoding="utf-8", errors="replace") as f:
            trace = f.read()
        os.unlink(log)
    return Result(code, out, err, trace, time.monotonic() - start)


def program_command(argv, clock=CLOCK, before_exec="", environment=()):
    """The command of run_program for a run that the caller starts itself:
    `unshare -rm`, a private /dev/shm, faketime's library in front of the
    program with the clock at `clock`, the words of `environment` ("TZ=UTC")
    added to its environment; before_exec is shell text run in the namespace
    just before the program starts (a wait for a start signal)."""
    command = ["env", "LD_PRELOAD=" + FAKETIME_LIBRARY, "FAKETIME=" + clock,
               "FAKETIME_DONT_FAKE_MONOTONIC=1"] + list(environment) + list(argv)
    script = "mount -t tmpfs -o size=1m hours-shm /dev/shm\n" + before_exec + '\nexec "$@"'
    return ["unshare", "-rm", "sh", "-ec", script, "sh"] + command


def start_program(argv, cwd, clock=CLOCK, before_exec="", environment=(), **popen):
    """Starts a run of program_command and gives its Popen: the caller feeds
    its input and collects its end (stdin, stdout, stderr as Popen takes them)."""
    env = sanitizer_environment(os.environ, False)
    for name in ("LD_PRELOAD", "FAKETIME", "FAKETIME_SHARED"):
        env.pop(name, None)
    return subprocess.Popen(program_command(argv, clock, before_exec, environment), cwd=cwd, env=env, **popen)


# --- another user ----------------------------------------------------------

NOBODY = 65534  # the other user of the tests that need one (as root)
_nobody_runtime = []


def nobody_runtime_folder():
    """The other user's own runtime folder (0700, that user's), made at the
    first call and removed at the script's end: its runs that cannot use
    HOURS.LCK are serialised there."""
    if not _nobody_runtime:
        folder = tempfile.mkdtemp(prefix="hours-runtime-nobody-", dir=os.environ.get("TMPDIR", "/tmp"))
        os.chown(folder, NOBODY, NOBODY)
        atexit.register(shutil.rmtree, folder, True)
        _nobody_runtime.append(folder)
    return _nobody_runtime[0]


def as_nobody(argv):
    """argv started as uid 65534, without root's groups."""
    return ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"] + list(argv)


def run_as_nobody(argv, cwd, stdin=b"", clock=CLOCK, timeout=20):
    """run_program's run of a built program, started as uid 65534 (in a user
    namespace of that user)."""
    env = sanitizer_environment(os.environ, False)
    for name in ("LD_PRELOAD", "FAKETIME", "FAKETIME_SHARED"):
        env.pop(name, None)
    env["XDG_RUNTIME_DIR"] = nobody_runtime_folder()
    start = time.monotonic()
    try:
        p = subprocess.run(as_nobody(program_command(argv, clock)), cwd=cwd, input=stdin, capture_output=True,
                           env=env, timeout=timeout)
        return Result(p.returncode, p.stdout, p.stderr, seconds=time.monotonic() - start)
    except subprocess.TimeoutExpired as e:
        return Result("timeout", e.stdout or b"", e.stderr or b"", seconds=time.monotonic() - start)


class ProgramsForEveryone:
    """Copies of the built programs in a folder that every user may reach,
    so that uid 65534 can run them wherever the build is (a clone in a
    folder of root's alone, say)."""

    def __init__(self, build, folder):
        os.makedirs(folder, exist_ok=True)
        os.chmod(folder, 0o755)
        self.dir, self.access = build.dir, build.access
        for name in ("onoff", "fix_data", "new_data", "show_data"):
            program = getattr(build, name)
            copy = None
            if program is not None:
                copy = os.path.join(folder, name)
                shutil.copy2(program, copy)
                os.chmod(copy, 0o755)
            setattr(self, name, copy)


# --- the file pair -------------------------------------------------------

def read_or_none(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


RUN_FILE_SIZE = 160  # HOURS.RUN, the heartbeat: two slots of 80 bytes
LOG_HEADER = b"utc,offset,event,seconds,total_hours\n"


def other_files(folder):
    """The names in a pair's folder beyond the pair, its lock file HOURS.LCK,
    which a run that locks leaves there (empty, for its owner alone), its
    heartbeat HOURS.RUN (a file of at most 160 bytes) and its log HOURS.LOG
    (a file that begins with the log's header, or a part of it). A lock
    file, a heartbeat or a log that is not so counts as another file, and so
    does HOURS.NEW: a run that ended leaves none unless it was cut in a
    save."""
    others = []
    for name in sorted(os.listdir(folder)):
        if name in ("HOURS.DAT", "HOURS.BAK"):
            continue
        if name == "HOURS.LCK":
            st = os.lstat(os.path.join(folder, name))
            if stat.S_ISREG(st.st_mode) and st.st_size == 0 and st.st_mode & 0o077 == 0:
                continue
        if name == "HOURS.RUN":
            st = os.lstat(os.path.join(folder, name))
            if stat.S_ISREG(st.st_mode) and st.st_size <= RUN_FILE_SIZE:
                continue
        if name == "HOURS.LOG":
            # A log whose first write failed or was cut holds a part of its
            # header, or nothing: the next line to be written mends it.
            path = os.path.join(folder, name)
            if stat.S_ISREG(os.lstat(path).st_mode):
                with open(path, "rb") as f:
                    start = f.read(len(LOG_HEADER))
                    if LOG_HEADER.startswith(start):
                        continue
        others.append(name)
    return others


def pair_state(dat, bak, new, old_dat, old_bak):
    """HOURS.DAT and HOURS.BAK after a case, named after what they held
    before it (old_dat, old_bak: "old DAT", "old BAK") and what a save would
    write ("new"), as label() names them."""
    names = {"new": new}
    if old_dat is not None:
        names["old DAT"] = old_dat
    if old_bak is not None:
        names["old BAK"] = old_bak
    return label(dat, names), label(bak, names)


# --- the checks of a case's end ------------------------------------------

def end_problems(code, out, err, wanted_code, shows=None, also=None, on_stderr=False):
    """What is wrong with how a run ended: its exit code, and what ends its
    output. shows: bytes that the output ends with (a message, a closing
    line; line ends after it aside), or the run-time stop line as its number
    and place ("101 0023") or its number alone (101), or None for any. also:
    bytes the output holds as well. on_stderr: the message is on standard
    error (show_data's), which holds shows; else standard error stays empty."""
    problems = []
    if code != wanted_code:
        problems.append("exit %r, expected %r; output %r %r" % (code, wanted_code, out[-300:], err[-200:]))
    if on_stderr:
        if shows is not None and shows not in err:
            problems.append("standard error %r, expected %r" % (err[-200:], shows))
    elif isinstance(shows, str):
        number, place = shows.split()
        stop = Result(code, out, err).stop_line()
        if stop != (int(number), place):
            problems.append("no run-time stop %s at 0000:%s at the end of the output: %r" % (number, place,
                                                                                          out[-200:]))
    elif isinstance(shows, int):
        if Result(code, out, err).stop_number() != shows:
            problems.append("no run-time stop %03d at the end of the output: %r" % (shows, out[-200:]))
    elif shows is not None and not out.rstrip(b"\r\n").endswith(shows.rstrip(b"\r\n")):
        problems.append("the output ends %r, expected %r" % (out[-300:], shows))
    if also is not None and also not in out:
        problems.append("the output does not show %r: %r" % (also, out[-600:]))
    if not on_stderr and err.strip():
        problems.append("standard error: %r" % err[-300:])
    return problems


def pair_problems(folder, state, wanted_state, dat, bak, beside=()):
    """What is wrong with the pair's folder after a case: the state of the
    pair (pair_state()) as wanted, and no other file there (other_files();
    beside: names that the case itself put there)."""
    problems = []
    if state != wanted_state:
        problems.append("pair left as %s, expected %s (DAT %s, BAK %s)" % (
            state, wanted_state, describe(dat), describe(bak)))
    extra = [name for name in other_files(folder) if name not in beside]
    if extra:
        problems.append("other files in the folder: %s" % extra)
    return problems


def write_pair(folder, dat, bak):
    os.makedirs(folder, exist_ok=True)
    for name, content in (("HOURS.DAT", dat), ("HOURS.BAK", bak)):
        if content is not None:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(content)


def label(content, names):
    """Names the content of a file after the records it may hold: names maps
    a label to bytes; "short new" is a prefix of the new record (a write cut
    off); anything else is "OTHER"."""
    if content is None:
        return "missing"
    for name, expected in names.items():
        if content == expected:
            return name
    new = names.get("new")
    if new is not None and len(content) < len(new) and new.startswith(content):
        return "short new"
    return "OTHER"


# --- running many cases --------------------------------------------------

class Tally:
    """Counts the cases and keeps the failures, each with enough to repeat it."""

    def __init__(self, title):
        self.title, self.cases, self.failures = title, 0, []
        self.outcomes = {}

    def add(self, name, problems, outcome=None):
        self.cases += 1
        if outcome:
            self.outcomes[outcome] = self.outcomes.get(outcome, 0) + 1
        for p in problems:
            self.failures.append("%s: %s" % (name, p))

    def add_all(self, results):
        """Each (name, problems, outcome) of results, as one case."""
        for name, problems, outcome in results:
            self.add(name, problems, outcome)

    def finish(self):
        for outcome, n in sorted(self.outcomes.items()):
            print("  %5d  %s" % (n, outcome))
        for f in self.failures[:60]:
            print("FAIL " + f)
        if len(self.failures) > 60:
            print("... and %d more failures" % (len(self.failures) - 60))
        cases_failed = len({f.split(": ", 1)[0] for f in self.failures})
        print("%s: %d passed, %d failed" % (self.title, self.cases - cases_failed, cases_failed))
        return 1 if self.failures else 0


def parallel(function, items, workers=None):
    # Many runs only sleep through the pause of an expected failure.
    workers = workers or max(16, (os.cpu_count() or 2) * 2)
    with ThreadPoolExecutor(max_workers=workers) as pool:
        return list(pool.map(function, items))


def scratch(prefix):
    base = os.environ.get("TMPDIR", "/tmp")
    return tempfile.mkdtemp(prefix=prefix, dir=base)


@contextmanager
def scratch_folder(prefix):
    """A scratch folder, removed with all it holds whatever happens."""
    work = scratch(prefix)
    try:
        yield work
    finally:
        remove(work)


def scratch_in(work, name):
    """A fresh folder for one case inside the run's scratch folder."""
    prefix = "".join(c if c.isalnum() else "-" for c in name)[:40] + "-"
    return tempfile.mkdtemp(prefix=prefix, dir=work)


def remove(path):
    shutil.rmtree(path, ignore_errors=True)
