#!/usr/bin/env python3
"""Runs of the programs at once on one pair.

loop: rounds of eight runs started at the same moment on one pair (they wait
for one signal in the namespace, right before the program starts): onoff ON
and OFF, fix_data adding 1000 hours (the access key, Enter at seven fields,
"+1000", Enter at the question, from a pipe), new_data answering Y (every
fourth round), show_data --json. The clock is frozen per round, one hour
later each round, so every count is a whole number of hours and exact.

After every round:
- the folder holds HOURS.DAT and HOURS.BAK (with the empty lock file and the
  heartbeat HOURS.RUN) and nothing else, no HOURS.NEW, both regular files of
  20 bytes: a state that one run can leave;
- every run ended with a code it may give: 0, 4 (OFF on a record of a
  computer shut off more than 10 s before), or 6 with its message ("in use"
  after 10 s of waiting; "changed meanwhile" for fix_data, which holds the
  lock only while it reads and writes, when another run saved between its
  load and its save); no run-time stop, no hang;
- the runs are as if they had run one after another: the runs that ended
  with 0, and the OFF runs that ended with 4 (they read the record too), can
  be put in one order in which each run found the record that the one before
  it left, reported just what a run alone reports on that record (which
  report, the stamp, the hours added, the total; the record fix_data showed;
  what show_data read) and saved just what a run alone saves, and that order
  ends with the pair as found. An onoff whose save found the record changed
  says so, loads again and records its switch on the new record: what it
  reported after that is its report in the order (a second OFF of the round
  finds the switch-off of the same moment: "recorded already", exit 0). So
  every switch and edit that a run reported done is in the pair's history:
  the last one in HOURS.DAT, the save before it in HOURS.BAK, every earlier
  one loaded by a later run of the order, which carried it on (its hours
  stay in the total); only a new_data, which starts afresh, drops what came
  before it.
- a run that found the record changed met a round in which another run did
  change the record.
A round that fails is reported and the pair is set afresh, so that every
round is a trial of its own. HOURS_PAIR_ROUNDS rounds (30) over
HOURS_PAIR_LANES pairs side by side (6), HOURS_PAIR_SEED (1).

waiting: a person who answers slowly (keys from a FIFO) holds no other run
up, and nothing is lost either way round: fix_data editing while onoff OFF
records a switch (fix_data then ends with 6, "changed meanwhile", HOURS.DAT
keeps the switch), fix_data saving before a later onoff (which counts on
from the edit), onoff OFF at the clock question while another onoff records
a switch-off (it loads again and finds that switch-off: "recorded already",
0, nothing written),
onoff ON at the clock question (it saves nothing in any case, so it ends as
alone), new_data at its question; the
runs without a keyboard (stdin /dev/null) beside the person end within a
moment. And a lock kept by a stuck run (the lock file held): every program
that writes gives up after 10 s with "in use" and 6, nothing written, and
show_data, which takes no lock, reads at once; the locks that any reader
can take (on the folder, on HOURS.DAT) hold no run up.

The loop runs on the Windows build too, under wine: the same rounds, plan
and checks, through a runner of that build. It writes the round's command
lines and keys into the round's folder and starts start_together.exe
through run_exe.sh: one user namespace for the round, the one wineserver of
the test's private prefix, the clock faked. That creates every run
suspended, with its keys (lines ending in CR LF, as a Windows program or
batch file gives them) waiting in a pipe that is closed behind them, and
then lets all of them go at once. When wine cannot create one of a round's
runs, or start_together.exe itself (it happens now and then under load),
none of them has run yet, and the round starts again; each such start is
printed. There HOURS_WINE_PAIR_ROUNDS rounds (60) over HOURS_WINE_PAIR_LANES
pairs side by side (6), HOURS_WINE_PAIR_SEED (1): the lanes share the
wineserver, as programs of one Windows machine share its kernel. (The
waiting part is Linux's: its keys from FIFOs and its locks kept by the test
have no counterpart through wine.)

Usage: runs_at_once.py BUILD_DIR loop|waiting  (a Windows build: loop)
"""

import datetime
import fcntl
import json
import os
import random
import re
import select
import shlex
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faultlib as F  # noqa: E402

BASE = datetime.datetime(2026, 1, 5, 8, 0, 0)
FIX_ADDS = 1000  # hours that every fix_data of the loop adds
BUSY = b"\x07 HOURS.DAT is in use by another program !!!  Nothing was saved.\x07"
FIX_MESSAGE = b"\x07Error in the \"HOURS.DAT\" file. Please use the tool FIX_DATA !\x07"
PAIR_NAMES = ["HOURS.BAK", "HOURS.DAT"]
CHANGED_LINE = b"HOURS.DAT changed meanwhile: the switch is recorded on the new record.\r\n"
RECORDED_ALREADY = 10  # seconds: an OFF on a switch-off that recent finds it recorded already


# --- records and the model of one run -------------------------------------

def stamp_of(moment):
    return (moment.hour, moment.minute, moment.second, moment.day, moment.month, moment.year)


def clock_text(moment):
    return moment.strftime("%Y-%m-%d %H:%M:%S")


def decode(content):
    _, status, h, mi, s, d, mo, y = struct.unpack("<BB6h", content[:14])
    return chr(status), (h, mi, s, d, mo, y), F.real6_value(content[14:20])


def figure(hours):
    """The total as the programs show it, for the whole hours of these runs."""
    return "%.1f" % hours


def phrase(hours):
    """The sentence of a whole number of hours; none for 0."""
    if hours >= 2:
        return "That's actually %d hours " % hours
    return "That is only 1 hour " if hours == 1 else None


def model(kind, state, moment):
    """What a run alone on the pair `state` (HOURS.DAT, HOURS.BAK) reports, and
    the pair it leaves."""
    dat, bak = state
    status, stamp, total = decode(dat)
    if kind in ("ON", "OFF"):
        then = datetime.datetime(stamp[5], stamp[4], stamp[3], *stamp[:3])
        date = None if then.date() == moment.date() else (stamp[4], stamp[3], stamp[5])
        if status == "a":
            hours = (moment - then).total_seconds() / 3600
            report = ("still" if kind == "ON" else "off", stamp[:3], date, phrase(hours), figure(total + hours))
            if kind == "ON":
                return report, state
            return report, (F.record("l", *stamp_of(moment), total + hours), dat)
        if kind == "ON":
            return ("was off", stamp[:3], date, None, figure(total)), (F.record("a", *stamp_of(moment), total), dat)
        if 0 <= (moment - then).total_seconds() <= RECORDED_ALREADY:
            return ("already", stamp[:3], None, None, figure(total)), state
        return ("exit 4",), state
    if kind == "fix":
        return ("shown", status, stamp, figure(total)), (F.record(status, *stamp, total + FIX_ADDS), bak)
    if kind == "new":
        fresh = F.record("a", *stamp_of(moment), 0)
        return ("created",), (fresh, fresh)
    return ("read", status, stamp, total), state  # show


# --- what a run reported --------------------------------------------------

SINCE = rb"(?:(\d+)-(\d+)-(\d+), )?(\d+):(\d\d)\.(\d\d)"
REPORTS = [
    ("still", re.compile(rb"\r\nThis computer has been working since " + SINCE + rb" already\.\r\n")),
    ("off", re.compile(rb"\r\nThe computer has been working since " + SINCE + rb"\.\r\n")),
    ("was off", re.compile(rb"\r\nThe computer has been turned off at (\d+):(\d\d)\.(\d\d)"
                           rb"(?: on (\d+)-(\d+)-(\d+))?\.\r\n")),
    ("already", re.compile(rb"\r\nThe switch-off has been recorded already, at (\d+):(\d\d)\.(\d\d)\.\r\n")),
]
SENTENCE = re.compile(rb"\r\n(That's actually \d+ hours? |That is only \d+ hours? )(?:and \d+ minutes? )?!\r\n")
CLOSING = re.compile(rb"\r\nSo far I had(-?\d+\.\d) hours of work\.\r\n\r\n$")
SHOWN = re.compile(rb"  Status             : (.?)\r\n  time               : (-?\d+):(-?\d+)\.(-?\d+)\r\n"
                   rb"  date               : (-?\d+)-(-?\d+)-(-?\d+)\r\n  total working hours: (\S+)\r\n")


def numbers(groups):
    return tuple(int(g) for g in groups)


def last_decision(out):
    """The output from the last load on: an onoff that found the record
    changed at its save says so and decides again on the new record."""
    at = out.rfind(CHANGED_LINE)
    return out if at < 0 else out[at + len(CHANGED_LINE) - 2:]


def observed(kind, result):
    """The report of a run that ended with 0 (or 4), in the model's terms, or
    None when it is none that a run gives."""
    out = result.stdout
    if kind in ("ON", "OFF"):
        out = last_decision(out)
        if result.code == 4:
            return ("exit 4",) if out.rstrip(b"\r\n").endswith(FIX_MESSAGE) else None
        closing = CLOSING.search(out)
        sentence = SENTENCE.search(out)
        for name, pattern in REPORTS:
            m = pattern.search(out)
            if m and closing:
                g = m.groups()
                if name == "already":
                    time_of_day, date = numbers(g), None
                elif name == "was off":
                    time_of_day, date = numbers(g[:3]), numbers(g[3:]) if g[3] else None
                else:
                    time_of_day, date = numbers(g[3:]), numbers(g[:3]) if g[0] else None
                return (name, time_of_day, date, sentence.group(1).decode() if sentence else None,
                        closing.group(1).decode())
        return None
    if kind == "fix":
        m = SHOWN.search(out)
        if not m:
            return None
        g = m.groups()
        h, mi, s, mo, d, y = numbers(g[1:7])
        return ("shown", g[0].decode(), (h, mi, s, d, mo, y), g[7].decode())
    if kind == "new":
        return ("created",) if out.endswith(b"(Y/N) Y\r\n") else None
    try:
        facts = json.loads(out)
        st = facts["stamp"]
        status = {"running": "a", "off": "l"}[facts["status"]]
        return ("read", status, (st["hour"], st["minute"], st["second"], st["day"], st["month"], st["year"]),
                float(facts["total_hours"]))
    except (ValueError, KeyError, TypeError):
        return None


def one_order(runs, start, found, moment):
    """An order of runs (kind, report) in which each reports what the model
    gives on the pair the one before left, ending with the pair found; None
    when there is none."""
    failed = set()

    def search(left, state, order):
        if not left:
            return order if state == found else None
        if (left, state) in failed:
            return None
        for i in left:
            kind, report = runs[i]
            expected, after = model(kind, state, moment)
            if expected == report:
                done = search(left - {i}, after, order + [i])
                if done is not None:
                    return done
        failed.add((left, state))
        return None

    return search(frozenset(range(len(runs))), start, [])


# --- the rounds -------------------------------------------------------------

def plan_round(rng, k, have_show):
    kinds = ["ON", "ON", "OFF", "OFF", "OFF", "fix", "show" if have_show else "ON",
             "new" if k % 4 == 3 else rng.choice(["ON", "OFF"])]
    rng.shuffle(kinds)
    return kinds


def command(kind, programs, access):
    """(argv, keys) of a run; DataPath "d/" is relative to the pair's folder."""
    if kind in ("ON", "OFF"):
        return [programs["onoff"], kind, "d/"], b""
    if kind == "fix":
        return [programs["fix_data"], "d/"], access.encode() + b"\n" * 7 + b"+%d\n\n" % FIX_ADDS
    if kind == "new":
        return [programs["new_data"], "d/"], b"Y"
    return [programs["show_data"], "--json", "d/"], b""


def pair_now(folder):
    """The pair as found, or the problems of the folder."""
    problems = []
    if F.other_files(folder):
        problems.append("the folder holds %s" % sorted(os.listdir(folder)))
    contents = []
    for name in PAIR_NAMES:
        path = os.path.join(folder, name)
        content = F.read_or_none(path) if os.path.isfile(path) and not os.path.islink(path) else None
        if content is None or len(content) != 20:
            problems.append("%s is %s" % (name, F.describe(content)))
        contents.append(content)
    return (contents[1], contents[0]), problems


def check_round(kinds, results, before, folder, moment):
    problems = []
    after, pair_problems = pair_now(folder)
    problems += pair_problems
    runs, wrote = [], False
    for i, (kind, result) in enumerate(zip(kinds, results)):
        name = "run %d (%s)" % (i, kind)
        out = result.stdout
        if result.code == "timeout":
            problems.append("%s did not end" % name)
            continue
        if result.stop_number() is not None:
            problems.append("%s: run-time stop, %r" % (name, out[-80:]))
            continue
        if result.code == 6:
            # onoff never ends with "changed meanwhile": it records on the new record.
            busy = kind != "show" and out.rstrip(b"\r\n").endswith(BUSY)
            changed = kind == "fix" and out.rstrip(b"\r\n").endswith(F.CHANGED_MEANWHILE)
            if not (busy or changed):
                problems.append("%s: exit 6 without its message: %r" % (name, out[-120:]))
            continue
        if result.code not in ((0, 4) if kind == "OFF" else (0,)):
            problems.append("%s: exit %r, %r %r" % (name, result.code, out[-160:], result.stderr[-160:]))
            continue
        if result.stderr.strip():
            problems.append("%s: standard error %r" % (name, result.stderr[-160:]))
        report = observed(kind, result)
        if report is None:
            problems.append("%s: exit %d with a report no run gives: %r" % (name, result.code, out[-300:]))
            continue
        runs.append((kind, report))
        wrote = wrote or (kind in ("ON", "OFF", "fix", "new") and report[0] in ("off", "was off", "shown", "created"))
    for kind, result in zip(kinds, results):
        changed = (result.code == 6 and F.CHANGED_MEANWHILE in result.stdout) or CHANGED_LINE in result.stdout
        if changed and not wrote:
            problems.append("%s found the record changed, but no other run of the round saved" % kind)
    if not problems and one_order(runs, before, after, moment) is None:
        problems.append("no order of the runs explains what they reported and the pair left:")
        problems.append("  before: DAT %s, BAK %s" % (F.describe(before[0]), F.describe(before[1])))
        for kind, report in runs:
            problems.append("  %s reported %s" % (kind, report))
        problems.append("  after: DAT %s, BAK %s" % (F.describe(after[0]), F.describe(after[1])))
    return problems


def outcome_name(kind, result):
    what = {"ON": "onoff ON", "OFF": "onoff OFF", "fix": "fix_data", "new": "new_data", "show": "show_data"}[kind]
    text = "%s exit %s" % (what, result.code)
    if result.code == 6:
        text += " (changed meanwhile)" if F.CHANGED_MEANWHILE in result.stdout else " (in use)"
    elif kind in ("ON", "OFF") and result.code == 0:
        report = observed(kind, result)
        text += ", %s" % {"still": "running already", "off": "switched off", "was off": "switched on",
                          "already": "recorded already"}.get(report[0] if report else None, "?")
    if CHANGED_LINE in result.stdout:
        text += ", loaded again"
    return text


def run_rounds(programs, runner, rounds, lanes, work, seed, access, tally):
    """rounds rounds, spread over lanes pairs that run side by side. programs
    names onoff, fix_data, new_data and show_data (None: left out); runner(
    commands, cwd, clock text) starts every (argv, keys) of commands at one
    moment in cwd and gives their Results."""
    have_show = programs.get("show_data") is not None

    def lane(n):
        rng = random.Random("%s-%d" % (seed, n))
        root = os.path.join(work, "lane%d" % n)
        folder = os.path.join(root, "d")
        fresh = F.record("a", *stamp_of(BASE), 0)
        F.write_pair(folder, fresh, fresh)
        reports = []
        for k in range(1, (rounds - n + lanes - 1) // lanes + 1):
            moment = BASE + datetime.timedelta(hours=k)
            kinds = plan_round(rng, k, have_show)
            before, _ = pair_now(folder)
            results = runner([command(kind, programs, access) for kind in kinds], root, clock_text(moment))
            problems = check_round(kinds, results, before, folder, moment)
            reports.append(("lane %d round %d (%s)" % (n, k, " ".join(kinds)), problems,
                            [outcome_name(kind, r) for kind, r in zip(kinds, results)]))
            if problems:
                F.remove(folder)
                fresh = F.record("a", *stamp_of(moment), 0)
                F.write_pair(folder, fresh, fresh)
        return reports

    for reports in F.parallel(lane, range(lanes), workers=lanes):
        for name, problems, outcomes in reports:
            tally.add(name, problems)
            for o in outcomes:
                tally.outcomes[o] = tally.outcomes.get(o, 0) + 1


def start_together(commands, cwd, clock, timeout=60):
    """The Linux runner: every run waits in its namespace, right before its
    program starts, for one line on a FIFO; the lines go out when all wait."""
    go, ready = os.path.join(cwd, "go"), os.path.join(cwd, "ready")
    os.mkfifo(go)
    os.mkfifo(ready)
    go_fd = os.open(go, os.O_RDWR)
    ready_fd = os.open(ready, os.O_RDWR | os.O_NONBLOCK)
    wait = "printf r >>%s; read -r go <%s" % (shlex.quote(ready), shlex.quote(go))
    runs = []
    try:
        for argv, keys in commands:
            out, err = tempfile.TemporaryFile(), tempfile.TemporaryFile()
            p = F.start_program(argv, cwd, clock, before_exec=wait, environment=["TZ=UTC"],
                                stdin=subprocess.PIPE, stdout=out, stderr=err)
            try:
                p.stdin.write(keys)
                p.stdin.close()
            except BrokenPipeError:
                pass
            runs.append((p, out, err))
        waiting, deadline = 0, time.monotonic() + 30
        while waiting < len(runs) and time.monotonic() < deadline:
            if select.select([ready_fd], [], [], 0.1)[0]:
                waiting += len(os.read(ready_fd, 64))
            elif any(p.poll() is not None for p, _, _ in runs):
                break
        os.write(go_fd, b"\n" * len(runs))
        start = time.monotonic()
        results = []
        for p, out, err in runs:
            try:
                code = p.wait(timeout=max(0.1, start + timeout - time.monotonic()))
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
                code = "timeout"
            seconds = time.monotonic() - start
            out.seek(0)
            err.seek(0)
            results.append(F.Result(code, out.read(), err.read(), seconds=seconds))
            out.close()
            err.close()
        return results
    finally:
        os.close(go_fd)
        os.close(ready_fd)
        os.unlink(go)
        os.unlink(ready)


def loop_settings(variables, rounds):
    """The rounds, lanes and seed of the loop, from the environment's
    variables (their names begin with variables) or as given."""
    rounds = int(os.environ.get(variables + "ROUNDS", rounds))
    lanes = max(1, min(rounds, int(os.environ.get(variables + "LANES", "6"))))
    return rounds, lanes, os.environ.get(variables + "SEED", "1")


def loop(build):
    rounds, lanes, seed = loop_settings("HOURS_PAIR_", "30")
    programs = {"onoff": build.onoff, "fix_data": build.fix_data, "new_data": build.new_data,
                "show_data": build.show_data}
    if build.show_data is None:
        print("note: no show_data in this build: its runs are onoff ON")
    tally = F.Tally("runs at once, %d rounds of 8 runs on %d pairs (seed %s)" % (rounds, lanes, seed))
    start = time.monotonic()
    with F.scratch_folder("hours-runs-at-once-") as work:
        run_rounds(programs, start_together, rounds, lanes, work, seed, build.access, tally)
    print("  %.1f s" % (time.monotonic() - start))
    return tally.finish()


# --- the loop on the Windows build, under wine -----------------------------

WINE_RUN_SECONDS = 60  # a run still going after this has hung
WINE_STARTS = 3  # tries at a round that did not get as far as letting its runs go


def windows_name(path):
    """A Linux path as the programs see it: wine gives the Linux root as drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine_runner(W, build, prefix, restarts):
    """The runner of run_rounds; restarts gathers what was told at each round
    that had to start again because its runs could not all be created, or
    start_together.exe itself did not start (none of the round had run)."""
    def read(path):
        return F.read_or_none(path) or b""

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
        argv = [W.RUN_EXE, "--state", build.state, build.tools["start_together"], "plan", str(len(commands)),
                str(WINE_RUN_SECONDS)]
        failed = None
        for _ in range(WINE_STARTS):
            try:
                started = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                         timeout=WINE_RUN_SECONDS + 60)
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


def windows_loop(build_dir):
    W = F.windows_lib()
    build = W.WindowsBuild(build_dir, tools=["start_together"])
    rounds, lanes, seed = loop_settings("HOURS_WINE_PAIR_", "60")
    tally = F.Tally("runs at once under wine, %d rounds of 8 runs on %d pairs (seed %s)" % (rounds, lanes, seed))
    start = time.monotonic()

    def rounds_in(work, prefix):
        # The pairs on drive C, where a Windows machine keeps them.
        pairs = os.path.join(prefix, "drive_c", "rounds")
        os.makedirs(pairs)
        restarts = []
        run_rounds(build.programs, wine_runner(W, build, prefix, restarts), rounds, lanes, pairs, seed,
                   build.access, tally)
        for told in restarts:
            print("  a round started again: %s" % told)
        print("  %.1f s" % (time.monotonic() - start))
        return tally.finish()
    return W.in_prefix(build.state, "hours-wine-runs-at-once-", rounds_in)


# --- a person who answers slowly ------------------------------------------

class PersonRun:
    """A run whose keys come from a FIFO, typed when the test says, with its
    output read as it comes."""

    def __init__(self, argv, cwd, clock):
        self.keys_path = os.path.join(cwd, "keys")
        os.mkfifo(self.keys_path)
        self.keys = os.open(self.keys_path, os.O_RDWR)  # never waits, and keeps the FIFO open for the run
        with open(self.keys_path, "rb") as stdin:
            self.process = F.start_program(argv, cwd, clock, environment=["TZ=UTC"], stdin=stdin,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.start = time.monotonic()
        self.out, self.err = bytearray(), bytearray()
        self.readers = [threading.Thread(target=self._read, args=(f, b), daemon=True)
                        for f, b in ((self.process.stdout, self.out), (self.process.stderr, self.err))]
        for r in self.readers:
            r.start()

    @staticmethod
    def _read(stream, into):
        for chunk in iter(lambda: stream.read1(4096), b""):
            into += chunk

    def type(self, keys):
        os.write(self.keys, keys)

    def wait_for(self, text, seconds=10):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if text in self.out:
                return True
            if self.process.poll() is not None:
                time.sleep(0.05)
                return text in self.out
            time.sleep(0.01)
        return False

    def finish(self, seconds=20):
        try:
            code = self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            code = "timeout"
        for r in self.readers:
            r.join(5)
        os.close(self.keys)
        os.unlink(self.keys_path)
        return F.Result(code, bytes(self.out), bytes(self.err), seconds=time.monotonic() - self.start)


def boot_run(argv, cwd, clock):
    """A run without a keyboard, as from a boot or sleep unit."""
    return F.run_program(argv, cwd=cwd, stdin_file=os.devnull, clock=clock, timeout=30)


MOMENT_BOUND = 2.0  # seconds a boot-like run may take beside a waiting person (a loaded machine included)


def fresh_case(work, name, dat, bak):
    root = F.scratch_in(work, name)
    F.write_pair(os.path.join(root, "d"), dat, bak)
    return root


def pair_of(root):
    return tuple(F.read_or_none(os.path.join(root, "d", n)) for n in ("HOURS.DAT", "HOURS.BAK"))


def expect(problems, what, actual, wanted):
    if actual != wanted:
        problems.append("%s: %s, expected %s" % (what, actual, wanted))


def expect_pair(problems, root, dat, bak):
    now = pair_of(root)
    if now != (dat, bak):
        problems.append("pair DAT %s, BAK %s; expected DAT %s, BAK %s" % (
            F.describe(now[0]), F.describe(now[1]), F.describe(dat), F.describe(bak)))


def expect_quick(problems, what, result):
    if result.seconds > MOMENT_BOUND:
        problems.append("%s took %.2f s beside a person at a question" % (what, result.seconds))


def ends_with(result, message):
    return result.stdout.rstrip(b"\r\n").endswith(message)


RUNNING = F.record("a", 7, 0, 0, 5, 1, 2026, 10)
BEFORE = F.record("l", 6, 0, 0, 5, 1, 2026, 10)
AHEAD = F.record("a", 8, 0, 0, 6, 1, 2026, 10)  # a day after the clock of 1-5-2026 08:00


def fix_data_loses_to_switch(build, work):
    """fix_data edits; onoff OFF records the switch-off meanwhile, at once;
    fix_data's Enter then ends with 6, and HOURS.DAT keeps the switch."""
    problems = []
    root = fresh_case(work, "fix-then-off", RUNNING, BEFORE)
    person = PersonRun([build.fix_data, "d/"], root, F.CLOCK)
    person.type(build.access.encode())
    if not person.wait_for(b"Please enter new values"):
        problems.append("fix_data did not show the record: %r" % bytes(person.out))
    person.type(b"\n" * 7)
    off = boot_run([build.onoff, "OFF", "d/"], root, F.CLOCK)
    expect(problems, "onoff OFF beside fix_data", off.code, 0)
    expect_quick(problems, "onoff OFF", off)
    switched = F.record("l", *F.CLOCK_STAMP, 11)
    expect_pair(problems, root, switched, RUNNING)
    person.type(b"+1000\n\n")
    result = person.finish()
    expect(problems, "fix_data's end", result.code, 6)
    if not ends_with(result, F.CHANGED_MEANWHILE):
        problems.append("fix_data did not say that the record changed: %r" % result.stdout[-200:])
    if result.code == 6 and result.seconds < 2.9:
        problems.append("no 3000 ms pause after the message")
    expect_pair(problems, root, switched, RUNNING)
    return problems


def fix_data_at_confirmation(build, root):
    """fix_data that has kept every field but added 1000 hours, at its
    question whether the changes are okay."""
    person = PersonRun([build.fix_data, "d/"], root, F.CLOCK)
    person.type(build.access.encode())
    person.wait_for(b"Please enter new values")
    person.type(b"\n" * 7 + b"+1000\n")
    person.wait_for(b"Are the changes okay ?")
    return person


def switch_counts_on_from_edit(build, work):
    """fix_data saves first (+1000); a later onoff OFF counts on from the edit."""
    problems = []
    root = fresh_case(work, "fix-first", RUNNING, BEFORE)
    person = fix_data_at_confirmation(build, root)
    person.type(b"\n")
    result = person.finish()
    expect(problems, "fix_data's end", result.code, 0)
    edited = F.record("a", 7, 0, 0, 5, 1, 2026, 1010)
    expect_pair(problems, root, edited, BEFORE)
    off = boot_run([build.onoff, "OFF", "d/"], root, F.CLOCK)
    expect(problems, "onoff OFF after fix_data", off.code, 0)
    if not off.stdout.endswith(b"So far I had1011.0 hours of work.\r\n\r\n"):
        problems.append("onoff OFF did not count on from the edit: %r" % off.stdout[-80:])
    expect_pair(problems, root, F.record("l", *F.CLOCK_STAMP, 1011), edited)
    return problems


def clock_question_loses_to_switch(build, work, word, later):
    """onoff at the clock question (the record a day ahead of its clock);
    another onoff, with the clock `later` past the stamp, records the
    switch-off at once; then the answers (N, 1-6-2026 and 10:00, past the
    stamp). OFF's save finds the record changed: it loads again and finds
    that switch-off, recorded already (0); nothing written. ON saves nothing
    in any case and ends as alone."""
    problems = []
    root = fresh_case(work, "question-%s-%s" % (word, later), AHEAD, BEFORE)
    person = PersonRun([build.onoff, word, "d/"], root, F.CLOCK)
    if not person.wait_for(b'Please enter "Y" or "N" : '):
        problems.append("no clock question: %r" % bytes(person.out))
    # A boot-like run that meets the question itself ends at once, as it does alone.
    boot = boot_run([build.onoff, "ON", "d/"], root, F.CLOCK)
    expect(problems, "onoff ON without a keyboard at the question", boot.code, 255)
    expect_quick(problems, "onoff ON without a keyboard", boot)
    expect_pair(problems, root, AHEAD, BEFORE)
    other = boot_run([build.onoff, "OFF", "d/"], root, later)
    expect(problems, "the other onoff OFF", other.code, 0)
    expect_quick(problems, "the other onoff OFF", other)
    at = datetime.datetime.strptime(later, "%Y-%m-%d %H:%M:%S")
    hours = (at - datetime.datetime(2026, 1, 6, 8, 0, 0)).total_seconds() / 3600
    switched = F.record("l", *stamp_of(at), 10 + hours)
    expect_pair(problems, root, switched, AHEAD)
    person.type(b"n\n1-6-2026\n10.00\n")
    result = person.finish()
    if word == "OFF":
        if b"That's actually 2 hours" not in result.stdout.split(CHANGED_LINE)[0]:
            problems.append("the hours to the typed clock were not reported: %r" % result.stdout[-300:])
        if CHANGED_LINE not in result.stdout:
            problems.append("onoff OFF did not say that the record changed: %r" % result.stdout[-200:])
        after = last_decision(result.stdout)
        # Loaded again, the switch-off found is the other run's, whenever it
        # is stamped: recorded already.
        expect(problems, "onoff OFF's end after its question", result.code, 0)
        already = "The switch-off has been recorded already, at %d:%02d.%02d." % (at.hour, at.minute, at.second)
        closing = "So far I had%s hours of work." % figure(10 + hours)
        if already.encode() not in after or not after.endswith(closing.encode() + b"\r\n\r\n"):
            problems.append("onoff OFF on the new record: %r" % after[-200:])
    else:
        expect(problems, "onoff ON's end after its question", result.code, 0)
        if not result.stdout.endswith(b"So far I had12.0 hours of work.\r\n\r\n"):
            problems.append("onoff ON's report: %r" % result.stdout[-120:])
    expect_pair(problems, root, switched, AHEAD)
    return problems


def new_data_question_holds_nothing(build, work):
    """new_data waits at its question; onoff OFF records at once; Y then
    starts afresh, as new_data does."""
    problems = []
    root = fresh_case(work, "new-data-question", RUNNING, BEFORE)
    person = PersonRun([build.new_data, "d/"], root, F.CLOCK)
    person.wait_for(b"(Y/N) ")
    off = boot_run([build.onoff, "OFF", "d/"], root, F.CLOCK)
    expect(problems, "onoff OFF beside new_data", off.code, 0)
    expect_quick(problems, "onoff OFF", off)
    person.type(b"Y")
    result = person.finish()
    expect(problems, "new_data's end", result.code, 0)
    fresh = F.record("a", *F.CLOCK_STAMP, 0)
    expect_pair(problems, root, fresh, fresh)
    return problems


def hold_lock_file(root):
    """The lock as a run keeps it: flock on the pair's own lock file."""
    fd = os.open(os.path.join(root, "d", "HOURS.LCK"), os.O_RDWR | os.O_CREAT, 0o600)
    fcntl.flock(fd, fcntl.LOCK_EX)
    return fd


def lock_kept(build, work):
    """A run that keeps the lock (here the test, holding the lock file):
    every program that writes gives up after 500 tries 20 ms apart with "in
    use" and 6, nothing written; show_data reads at once."""
    problems = []
    root = fresh_case(work, "lock-kept", RUNNING, BEFORE)
    lock = hold_lock_file(root)
    runs = [("onoff ON", [build.onoff, "ON", "d/"], b""), ("onoff OFF", [build.onoff, "OFF", "d/"], b""),
            ("fix_data", [build.fix_data, "d/"], build.access.encode() + b"\n" * 9),
            ("new_data", [build.new_data, "d/"], b"Y")]
    if build.show_data:
        runs.append(("show_data", [build.show_data, "--json", "d/"], b""))
    results = F.parallel(lambda r: F.run_program(r[1], cwd=root, stdin=r[2], timeout=40), runs)
    os.close(lock)
    for (name, _, _), result in zip(runs, results):
        if name == "show_data":
            expect(problems, "show_data beside a kept lock", result.code, 0)
            if b'"status": "running"' not in result.stdout:
                problems.append("show_data beside a kept lock: %r" % result.stdout[:200])
            expect_quick(problems, "show_data", result)
            continue
        expect(problems, name + " under a kept lock", result.code, 6)
        if not ends_with(result, BUSY):
            problems.append("%s did not say that HOURS.DAT is in use: %r" % (name, result.stdout[-120:]))
        if not 9.5 + 3 <= result.seconds <= 10 + 3 + 3:
            problems.append("%s gave up after %.2f s, not after 10 s and the pause" % (name, result.seconds))
    expect_pair(problems, root, RUNNING, BEFORE)
    return problems


def readers_locks_hold_nothing(build, work):
    """Locks that anyone who may read the pair can take (flock on the folder
    and on HOURS.DAT, a read lock on HOURS.DAT) are not the pair's lock:
    runs beside them end at once, as alone."""
    problems = []
    root = fresh_case(work, "readers-locks", RUNNING, BEFORE)
    folder = os.open(os.path.join(root, "d"), os.O_RDONLY | os.O_DIRECTORY)
    dat = os.open(os.path.join(root, "d", "HOURS.DAT"), os.O_RDONLY)
    other = os.open(os.path.join(root, "d", "HOURS.DAT"), os.O_RDONLY)
    fcntl.flock(folder, fcntl.LOCK_EX)
    fcntl.flock(dat, fcntl.LOCK_SH)
    pid = os.fork()
    if pid == 0:  # a read lock of another process
        fcntl.lockf(other, fcntl.LOCK_SH)
        time.sleep(60)
        os._exit(0)
    try:
        time.sleep(0.2)
        runs = [("onoff ON", [build.onoff, "ON", "d/"], b"", 0), ("onoff OFF", [build.onoff, "OFF", "d/"], b"", 0),
                ("onoff ON", [build.onoff, "ON", "d/"], b"", 0)]
        if build.show_data:
            runs.append(("show_data", [build.show_data, "--json", "d/"], b"", 0))
        runs.append(("new_data", [build.new_data, "d/"], b"Y", 0))
        for name, argv, keys, code in runs:
            result = F.run_program(argv, cwd=root, stdin=keys, timeout=40)
            expect(problems, name + " beside a reader's locks", result.code, code)
            expect_quick(problems, name + " beside a reader's locks", result)
        fresh = F.record("a", *F.CLOCK_STAMP, 0)
        expect_pair(problems, root, fresh, fresh)
    finally:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        for fd in (folder, dat, other):
            os.close(fd)
    return problems


def fix_data_save_meets_kept_lock(build, work):
    """A lock kept when fix_data, after the editing, comes to save: 6 and
    "in use" after 10 s, nothing written."""
    problems = []
    root = fresh_case(work, "fix-save-locked", RUNNING, BEFORE)
    person = fix_data_at_confirmation(build, root)
    lock = hold_lock_file(root)
    start = time.monotonic()
    person.type(b"\n")
    result = person.finish(40)
    seconds = time.monotonic() - start
    os.close(lock)
    expect(problems, "fix_data's end", result.code, 6)
    if not ends_with(result, BUSY):
        problems.append("fix_data did not say that HOURS.DAT is in use: %r" % result.stdout[-120:])
    if not 12.5 <= seconds <= 16:
        problems.append("fix_data gave up after %.2f s, not 10 s and the pause" % seconds)
    expect_pair(problems, root, RUNNING, BEFORE)
    return problems


def waiting(build):
    tally = F.Tally("a person at a question, a lock kept")
    with F.scratch_folder("hours-waiting-") as work:
        cases = [
            ("fix_data editing while onoff OFF records", lambda: fix_data_loses_to_switch(build, work)),
            ("fix_data saving before onoff OFF", lambda: switch_counts_on_from_edit(build, work)),
            ("onoff OFF at the clock question while another onoff records the same switch-off",
             lambda: clock_question_loses_to_switch(build, work, "OFF", "2026-01-06 10:00:00")),
            ("onoff OFF at the clock question while another onoff records an earlier switch-off",
             lambda: clock_question_loses_to_switch(build, work, "OFF", "2026-01-06 09:00:00")),
            ("onoff ON at the clock question while another onoff records",
             lambda: clock_question_loses_to_switch(build, work, "ON", "2026-01-06 09:00:00")),
            ("new_data at its question while onoff OFF records", lambda: new_data_question_holds_nothing(build, work)),
            ("a lock kept by another run", lambda: lock_kept(build, work)),
            ("locks that a reader can take", lambda: readers_locks_hold_nothing(build, work)),
            ("a lock kept when fix_data saves", lambda: fix_data_save_meets_kept_lock(build, work)),
        ]
        for (name, _), problems in zip(cases, F.parallel(lambda c: c[1](), cases)):
            tally.add(name, problems, "passed" if not problems else None)
    return tally.finish()


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("loop", "waiting"):
        sys.exit(__doc__)
    if F.is_windows_build(sys.argv[1]):
        if sys.argv[2] != "loop":
            sys.exit("the Windows build runs the loop alone")
        return windows_loop(sys.argv[1])
    build = F.Build(sys.argv[1])
    return loop(build) if sys.argv[2] == "loop" else waiting(build)


if __name__ == "__main__":
    sys.exit(main())
