#!/usr/bin/env python3
"""Every system call of every file operation fails in turn, and the run is
killed in turn before each of them.

For one scenario (a program run that loads and saves, rewrites or creates the
pair) a first run under strace lists the system calls that touch the data
folder. Then, for each of them, a run in which strace makes exactly that call
fail with ENOENT, EACCES, EROFS, ENOSPC, EIO and EMFILE (and a read return
end of file), and a run in which strace kills the program with SIGKILL as it
enters that call (so every step before it is done, none after), plus one kill
after the last. An expected failure must pause its 3 s; the runs go in
parallel, so the pauses overlap.

Each run must end in one of the ways the programs end: the invalid-path
message and exit code 2 with the pair untouched; the run-time stop line with
the error number of the injected errno as exit code; or success, where a
failure was only in a name lookup that has a second way. And the pair must be
in one of the states it may be left in: the previous record still in
HOURS.DAT or in HOURS.BAK, never both lost, never a record that is neither
the old nor the new one, and no other file in the folder.

Usage: file_faults.py BUILD_DIR [SCENARIO...]   (all scenarios by default)
"""

import os
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faultlib as F  # noqa: E402

ERRNOS = ["ENOENT", "EACCES", "EROFS", "ENOSPC", "EIO", "EMFILE"]
TRACE_LINE = re.compile(r"^(\w+)\((.*)$")

# The opening of a folder to list the names in it (not one only passed).
LISTING_OPEN = re.compile(r'openat\(\d+<[^>]*>, "\.", O_RDONLY\|O_CLOEXEC\|O_DIRECTORY\)')
OLD_STAMP = (6, 0, 0, 5, 1, 2026)      # earlier on the clock's day
OFF_STAMP = (20, 0, 0, 4, 1, 2026)     # the evening before


def rec(status, stamp, total):
    return F.record(status, *stamp, total)


class Scenario:
    """One run: its program and words, keys, the pair before, the record it
    writes, and the states of the pair it may leave."""

    def __init__(self, name, program, words, keys, dat, bak, new, states, success, message):
        self.name, self.program, self.words, self.keys = name, program, words, keys
        self.dat, self.bak, self.new = dat, bak, new
        self.states, self.success, self.message = states, success, message

    def unchanged(self):
        return ("old DAT" if self.dat is not None else "missing", "old BAK" if self.bak is not None else "missing")

    def labels(self):
        names = {}
        if self.dat is not None:
            names["old DAT"] = self.dat
        if self.bak is not None:
            names["old BAK"] = self.bak
        names["new"] = self.new
        return names


def scenarios(build):
    new_onoff_off = rec("l", F.CLOCK_STAMP, 12)
    new_onoff_on = rec("a", F.CLOCK_STAMP, 12.5)
    fresh = rec("a", F.CLOCK_STAMP, 0)
    save_states = {("old DAT", "old BAK"), ("old DAT", "missing"), ("missing", "old DAT"),
                   ("short new", "old DAT"), ("new", "old DAT")}
    access = build.access.encode()
    return [
        # onoff OFF while running: load, then erase BAK, rename DAT to BAK, create, write, close.
        Scenario("onoff_off", build.onoff, ["OFF", "d/"], b"",
                 rec("a", OLD_STAMP, 10), rec("l", OFF_STAMP, 10), new_onoff_off,
                 save_states, ("new", "old DAT"), F.LONG_INVALID_PATH),
        # onoff ON while off, the folder named in lower case and found in any case.
        Scenario("onoff_on", build.onoff, ["on", "D/"], b"",
                 rec("l", OFF_STAMP, 12.5), rec("a", OLD_STAMP, 10), new_onoff_on,
                 save_states, ("new", "old DAT"), F.LONG_INVALID_PATH),
        # fix_data: the access key, Enter at seven prompts, +1 for the total, Enter to save.
        Scenario("fix_data", build.fix_data, ["d/"], access + b"\n" * 7 + b"+1\n" + b"\n",
                 rec("l", OFF_STAMP, 12), rec("a", OLD_STAMP, 10), rec("l", OFF_STAMP, 13),
                 {("old DAT", "old BAK"), ("short new", "old BAK"), ("new", "old BAK")},
                 ("new", "old BAK"), F.LONG_INVALID_PATH),
        # new_data over an existing pair, and into an empty folder.
        Scenario("new_data_over", build.new_data, ["d/"], b"Y",
                 rec("l", OFF_STAMP, 12), rec("a", OLD_STAMP, 10), fresh,
                 {("old DAT", "old BAK"), ("short new", "old BAK"), ("new", "old BAK"),
                  ("new", "short new"), ("new", "new")},
                 ("new", "new"), F.SHORT_INVALID_PATH),
        Scenario("new_data_empty", build.new_data, ["d/"], b"y",
                 None, None, fresh,
                 {("missing", "missing"), ("short new", "missing"), ("new", "missing"),
                  ("new", "short new"), ("new", "new")},
                 ("new", "new"), F.SHORT_INVALID_PATH),
    ]


def parse_trace(trace):
    """The system calls of a trace in order: (name, text of the line)."""
    calls = []
    for line in trace.splitlines():
        m = TRACE_LINE.match(line)
        if m:
            calls.append((m.group(1), line))
    return calls


def touches(line, root):
    """Whether a traced call works on the case's folder: a descriptor or a
    path inside it, or a name relative to the current folder (which is the
    case's folder). The current folder shown beside AT_FDCWD does not count."""
    bare = re.sub(r"AT_FDCWD<[^>]*>", "AT_FDCWD", line)
    if ("<" + root) in bare:
        return True
    return re.search(r'AT_FDCWD, "(?!/)', bare) is not None


def prepare(scenario, case_dir):
    root = os.path.join(case_dir, "p")
    F.write_pair(os.path.join(root, "d"), scenario.dat, scenario.bak)
    return root


def run(scenario, root, inject):
    strace = ["-y", "-e", "trace=all"] + inject
    return F.run_program([scenario.program] + scenario.words, cwd=root, stdin=scenario.keys, strace=strace)


def state_of(scenario, root):
    folder = os.path.join(root, "d")
    names = scenario.labels()
    dat = F.read_or_none(os.path.join(folder, "HOURS.DAT"))
    bak = F.read_or_none(os.path.join(folder, "HOURS.BAK"))
    extra = F.other_files(folder)
    return (F.label(dat, names), F.label(bak, names)), extra, (dat, bak)


def baseline(scenario, work):
    """The run without a fault: it must succeed; gives its calls and which of them touch the folder."""
    case_dir = os.path.join(work, scenario.name + "-baseline")
    root = prepare(scenario, case_dir)
    result = run(scenario, root, [])
    state, extra, _ = state_of(scenario, root)
    problems = []
    if result.code != 0:
        problems.append("the run without a fault ended with %r: %r %r" % (result.code, result.stdout[-300:], result.stderr[-300:]))
    if state != scenario.success or extra:
        problems.append("the run without a fault left %s %s" % (state, extra))
    calls = parse_trace(result.trace)
    counts, steps = {}, []
    for name, line in calls:
        counts[name] = counts.get(name, 0) + 1
        if touches(line, root):
            steps.append((name, counts[name], line.replace(root, "ROOT")))
    # The kill after the last step: the first call after it, whatever it is.
    after = None
    if steps:
        last = max(i for i, (name, line) in enumerate(calls) if touches(line, root))
        seen = {}
        for i, (name, line) in enumerate(calls):
            seen[name] = seen.get(name, 0) + 1
            if i > last:
                after = (name, seen[name], line)
                break
    F.remove(case_dir)
    return steps, after, problems


def check_case(scenario, work, case):
    """Runs one case; gives (its name, problems, outcome)."""
    kind, name, nth, what, line = case
    case_name = "%s %s#%d %s" % (scenario.name, name, nth, what)
    case_dir = os.path.join(work, "%s-%s-%d-%s" % (scenario.name, name, nth, what))
    root = prepare(scenario, case_dir)
    if kind == "errno":
        inject = ["-e", "inject=%s:error=%s:when=%d" % (name, what, nth)]
    elif kind == "eof":
        inject = ["-e", "inject=%s:retval=0:when=%d" % (name, nth)]
    else:
        inject = ["-e", "inject=%s:signal=KILL:when=%d" % (name, nth)]
    result = run(scenario, root, inject)
    state, extra, contents = state_of(scenario, root)
    problems = []

    injected = [l for l in result.trace.splitlines() if "INJECTED" in l or "killed by SIGKILL" in l]
    if kind != "kill" and not any(touches(l, root) for l in injected):
        problems.append("the fault did not land on the step (the run took another course): %s" % injected[:2])
    if state not in scenario.states:
        problems.append("pair left as %s (DAT %s, BAK %s)" % (
            state, F.describe(contents[0]), F.describe(contents[1])))
    if extra:
        problems.append("other files in the folder: %s" % extra)
    if result.stderr.strip():
        problems.append("standard error: %r" % result.stderr[-400:])

    out = result.stdout
    number = result.stop_number()
    if kind == "kill":
        outcome = "killed, pair %s / %s" % state
        if result.code not in (-9, 137):
            problems.append("not killed: exit %r" % result.code)
    elif result.code == 2 and out.rstrip(b"\r\n").endswith(scenario.message):
        outcome = "exit 2, invalid-path message"
        if state != scenario.unchanged():
            problems.append("the invalid-path message, but the pair changed: %s" % (state,))
        if result.seconds < 2.9:
            problems.append("no pause of 3000 ms after the message (%.2f s)" % result.seconds)
    elif result.code == 6 and out.rstrip(b"\r\n").endswith(F.CHANGED_MEANWHILE) and what in ("ENOENT", "EOF"):
        # The look before a save that followed a wait found HOURS.DAT gone
        # or short: changed by another run, as far as it can tell.
        outcome = "exit 6, changed meanwhile"
        if state != scenario.unchanged():
            problems.append("changed meanwhile, but the pair changed: %s" % (state,))
        if result.seconds < 2.9:
            problems.append("no pause of 3000 ms after the message (%.2f s)" % result.seconds)
    elif number is not None:
        outcome = "run-time stop %03d, pair %s / %s" % ((number,) + state)
        if result.code != number:
            problems.append("stop line %03d but exit code %r" % (number, result.code))
        allowed = {100} if kind == "eof" else F.ERROR_NUMBERS[what]
        if LISTING_OPEN.match(line) and what == "EACCES":
            allowed = {2, 3}  # a folder that may not be listed: a name in another case is not found
        if number not in allowed:
            problems.append("run-time error %03d for %s, expected one of %s" % (number, what, sorted(allowed)))
        if scenario.program.endswith("onoff") and b"So far I had" in out:
            problems.append("the closing line after a run-time stop")
    elif result.code == 0:
        outcome = "exit 0: a failed lookup had a second way, pair %s / %s" % state
        if state != scenario.success:
            problems.append("exit 0 but the pair is %s" % (state,))
        # Only a name lookup may fail without consequence, and only as "not
        # found" (a name not found as given is looked for again in the
        # folder's list; a file not found is created), or the close of a
        # folder that was only read. Any other failure of a lookup must stop.
        # The lock is a courtesy to other runs: a lock file that cannot be
        # opened, looked at or locked leaves the run without it, never stopped.
        # A folder that may not be listed (EACCES at its opening for the
        # list) has no other names to look at.
        # A folder that cannot be rewound for its list is opened again for it.
        # A HOURS.DAT not found beside a HOURS.BAK may be another run's save
        # under way: it is looked for again under the lock.
        harmless = (what == "ENOENT" and "HOURS.DAT" in line) or (name in ("newfstatat", "lseek", "getdents64") and what == "ENOENT") or name == "lseek" or (
            LISTING_OPEN.match(line) and what in ("EACCES", "ENOENT")) or (
            name == "close" and re.match(r"close\(\d+<ROOT(/d)?>\)", line) is not None) or name == "flock" or (
            "HOURS.LCK" in line)
        if not harmless:
            problems.append("the fault was ignored: exit 0 after %s failed with %s" % (line, what))
    else:
        outcome = "exit %r" % (result.code,)
        problems.append("ended with exit %r, output %r, error %r" % (result.code, out[-300:], result.stderr[-300:]))
    F.remove(case_dir)
    return case_name, problems, outcome


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = F.Build(sys.argv[1])
    wanted = set(sys.argv[2:])
    status = 0
    with F.scratch_folder("hours-file-faults-") as work:
        for scenario in scenarios(build):
            if wanted and scenario.name not in wanted:
                continue
            tally = F.Tally("file faults, " + scenario.name)
            steps, after, problems = baseline(scenario, work)
            tally.add(scenario.name + " without a fault", problems, "baseline")
            if problems:
                status |= tally.finish()
                continue
            print("%s: %d steps on the data folder" % (scenario.name, len(steps)))
            for name, nth, line in steps:
                print("    %-12s #%-3d %s" % (name, nth, line[:110]))
            cases = []
            for name, nth, line in steps:
                cases += [("errno", name, nth, e, line) for e in ERRNOS]
                if name == "read":
                    cases.append(("eof", name, nth, "EOF", line))
                cases.append(("kill", name, nth, "KILL", line))
            if after:
                cases.append(("kill", after[0], after[1], "KILL-after-last", after[2]))
            tally.add_all(F.parallel(lambda c: check_case(scenario, work, c), cases))
            status |= tally.finish()
    return status


if __name__ == "__main__":
    sys.exit(main())
