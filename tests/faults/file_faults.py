#!/usr/bin/env python3
"""Every system call of every file operation fails in turn, and the run is
killed in turn before each of them; then the next run mends what is left.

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
the error number of the injected errno as exit code; "changed meanwhile"
where the look before a save found HOURS.DAT gone or short (onoff loads
again and records its switch, fix_data ends with 6); or success, where the
failure was in a name lookup that has a second way, in the lock, in the
heartbeat HOURS.RUN, or in an opening for writing that a read-only file
system refuses (the run reads, and its save then goes through). And the
pair must be in one of the states of a save: the previous record in
HOURS.DAT or in HOURS.BAK, or a whole HOURS.NEW that the next run puts in
place; never a record that is neither the old nor the new one, no other file
in the folder, and no HOURS.NEW left by a run that ended, but a whole one
where it stopped after HOURS.NEW was synced.

After each case show_data tells the record that the next run reads and what
it mends first, and the next run, onoff ON, mends it by itself: it says so
in its first line, ends with 0 on the last whole record (or, where no file
holds one, with the invalid-path message) and leaves no HOURS.NEW.

Usage: file_faults.py BUILD_DIR [SCENARIO...]   (all scenarios by default)
"""

import json
import os
import re
import struct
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
    writes, and the states of the pair (HOURS.DAT, HOURS.BAK, HOURS.NEW) it
    may leave."""

    def __init__(self, name, program, words, keys, dat, bak, new, states, success, message):
        self.name, self.program, self.words, self.keys = name, program, words, keys
        self.dat, self.bak, self.new = dat, bak, new
        self.states, self.success, self.message = states, success, message

    def unchanged(self):
        return ("old DAT" if self.dat is not None else "missing", "old BAK" if self.bak is not None else "missing",
                "missing")

    def labels(self):
        names = {}
        if self.dat is not None:
            names["old DAT"] = self.dat
        if self.bak is not None:
            names["old BAK"] = self.bak
        names["new"] = self.new
        return names

    def record(self, label):
        return self.labels().get(label)


# The states of a save with a backup, in its order: HOURS.NEW created or
# written, synced, HOURS.BAK erased, linked (or, without links, HOURS.DAT
# renamed), saved; and those of a save that failed before HOURS.NEW was in
# place and took it away again: HOURS.BAK erased, or made HOURS.DAT's second
# name.
SAVE_STATES = {
    ("old DAT", "old BAK", "missing"), ("old DAT", "old BAK", "short new"), ("old DAT", "old BAK", "new"),
    ("old DAT", "missing", "new"), ("old DAT", "old DAT", "new"), ("missing", "old DAT", "new"),
    ("new", "old DAT", "missing"), ("old DAT", "missing", "missing"), ("old DAT", "old DAT", "missing"),
}
REWRITE_STATES = {
    ("old DAT", "old BAK", "missing"), ("old DAT", "old BAK", "short new"), ("old DAT", "old BAK", "new"),
    ("new", "old BAK", "missing"),
}


def create_states(dat, bak):
    """new_data: HOURS.NEW to HOURS.DAT, then another to HOURS.BAK."""
    return {(dat, bak, "missing"), (dat, bak, "short new"), (dat, bak, "new"), ("new", bak, "missing"),
            ("new", bak, "short new"), ("new", bak, "new"), ("new", "new", "missing")}


def scenarios(build):
    new_onoff_off = rec("l", F.CLOCK_STAMP, 12)
    new_onoff_on = rec("a", F.CLOCK_STAMP, 12.5)
    fresh = rec("a", F.CLOCK_STAMP, 0)
    access = build.access.encode()
    return [
        # onoff OFF while running: load, then HOURS.NEW, erase BAK, link DAT to BAK, NEW to DAT.
        Scenario("onoff_off", build.onoff, ["OFF", "d/"], b"",
                 rec("a", OLD_STAMP, 10), rec("l", OFF_STAMP, 10), new_onoff_off,
                 SAVE_STATES, ("new", "old DAT", "missing"), F.LONG_INVALID_PATH),
        # onoff ON while off, the folder named in lower case and found in any case.
        Scenario("onoff_on", build.onoff, ["on", "D/"], b"",
                 rec("l", OFF_STAMP, 12.5), rec("a", OLD_STAMP, 10), new_onoff_on,
                 SAVE_STATES, ("new", "old DAT", "missing"), F.LONG_INVALID_PATH),
        # fix_data: the access key, Enter at seven prompts, +1 for the total, Enter to save.
        Scenario("fix_data", build.fix_data, ["d/"], access + b"\n" * 7 + b"+1\n" + b"\n",
                 rec("l", OFF_STAMP, 12), rec("a", OLD_STAMP, 10), rec("l", OFF_STAMP, 13),
                 REWRITE_STATES, ("new", "old BAK", "missing"), F.LONG_INVALID_PATH),
        # new_data over an existing pair, and into an empty folder.
        Scenario("new_data_over", build.new_data, ["d/"], b"Y",
                 rec("l", OFF_STAMP, 12), rec("a", OLD_STAMP, 10), fresh,
                 create_states("old DAT", "old BAK"), ("new", "new", "missing"), F.SHORT_INVALID_PATH),
        Scenario("new_data_empty", build.new_data, ["d/"], b"y",
                 None, None, fresh,
                 create_states("missing", "missing"), ("new", "new", "missing"), F.SHORT_INVALID_PATH),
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


PAIR_NAMES = re.compile(r"HOURS\.(?:DAT|BAK|NEW|RUN|LOG|LCK)")
CLOSE_OF_FOLDER = re.compile(r"close\(\d+<ROOT(/d)?>\)")
CHANGED_LINE = b"HOURS.DAT changed meanwhile: the switch is recorded on the new record.\r\n"
MEND_LINES = {
    "completed": b"Mended: an interrupted save was completed.",
    "put back": b"Mended: HOURS.DAT was put back from HOURS.BAK.",
    "removed": b"Mended: an unfinished HOURS.NEW was removed.",
}


def prepare(scenario, case_dir):
    root = os.path.join(case_dir, "p")
    F.write_pair(os.path.join(root, "d"), scenario.dat, scenario.bak)
    return root


def run(scenario, root, inject):
    strace = ["-y", "-e", "trace=all"] + inject
    return F.run_program([scenario.program] + scenario.words, cwd=root, stdin=scenario.keys, strace=strace)


def state_of(scenario, root):
    """The labels of HOURS.DAT, HOURS.BAK and HOURS.NEW, the other files in
    the folder, and the three contents."""
    folder = os.path.join(root, "d")
    names = scenario.labels()
    contents = tuple(F.read_or_none(os.path.join(folder, n)) for n in ("HOURS.DAT", "HOURS.BAK", "HOURS.NEW"))
    extra = [n for n in F.other_files(folder) if n != "HOURS.NEW"]
    return tuple(F.label(c, names) for c in contents), extra, contents


def describe_state(contents):
    return "DAT %s, BAK %s, NEW %s" % tuple(F.describe(c) for c in contents)


def baseline(scenario, work):
    """The run without a fault: it must succeed; gives its calls and which of
    them touch the folder, each with the names of the pair it works on (a
    call on the folder alone works for the name of the call before it)."""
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
    counts, steps, context, previous = {}, [], frozenset(), None
    for name, line in calls:
        counts[name] = counts.get(name, 0) + 1
        context = frozenset(PAIR_NAMES.findall(line)) or context
        # The opening of a folder for its list comes after the rewind that
        # a folder only passed refuses; the same opening without it is the
        # pair's folder opened for its files.
        listing = LISTING_OPEN.match(line) is not None and previous == "lseek"
        if touches(line, root):
            steps.append((name, counts[name], line.replace(root, "ROOT"), context | {"listing"} if listing
                          else context))
        previous = name
    # The kill after the last step: the first call after it, whatever it is.
    after = None
    if steps:
        last = max(i for i, (name, line) in enumerate(calls) if touches(line, root))
        seen = {}
        for i, (name, line) in enumerate(calls):
            seen[name] = seen.get(name, 0) + 1
            if i > last:
                after = (name, seen[name], line, frozenset())
                break
    F.remove(case_dir)
    return steps, after, problems


def harmless(name, what, line, context):
    """Whether a run may end with 0 after this call failed with what."""
    # The heartbeat, the log and the lock never stop a run: a switch stands
    # without them (the run goes on without a lock, or with its user's own).
    if context in ({"HOURS.RUN"}, {"HOURS.LOG"}) or "HOURS.LCK" in context or name == "flock":
        return True
    # A name not found as given is looked for again in the folder's list (a
    # file not found is created); a folder that cannot be rewound for its
    # list is opened again for it; one that may not be listed has no other
    # names; a folder only read is closed without consequence.
    if name in ("newfstatat", "lseek", "getdents64") and what == "ENOENT":
        return True
    if name == "lseek" or ("listing" in context and what in ("EACCES", "ENOENT")):
        return True
    if name == "close" and CLOSE_OF_FOLDER.match(line):
        return True
    # A HOURS.DAT not found may be another run's save under way: it is
    # looked for again under the lock.
    if what == "ENOENT" and "HOURS.DAT" in line:
        return True
    # A link to HOURS.BAK that the file system refuses for want of room is
    # a rename instead, as where it has no links.
    if name == "linkat" and what == "ENOSPC":
        return True
    # A full disk while HOURS.NEW is made (its look at HOURS.DAT for the
    # owner and the mode included) makes a switch's save erase HOURS.BAK,
    # which it replaces anyway, and make HOURS.NEW once more.
    if what in ("ENOSPC", "EDQUOT", "EFBIG") and (context == {"HOURS.NEW"} or
                                                  (name == "newfstatat" and "HOURS.DAT" in line)):
        return True
    # HOURS.DAT that a read-only file system will not open for writing is
    # opened for reading: the run reads, and only a save would then stop.
    if what == "EROFS" and context == {"HOURS.DAT"} and name in ("newfstatat", "openat", "fcntl"):
        return True
    return False


def whole_new(content):
    return content is not None and len(content) == 20 and content[0] == 1


def next_run_expects(contents):
    """What the next run finds, by the rule of the mend: (the mend it makes
    first or None, the record it then reads or None)."""
    dat, bak, new = contents
    dat_whole = dat is not None and len(dat) >= 20
    dat_gone = dat is None or len(dat) < 20
    mend, source = None, None
    if new is not None:
        if whole_new(new) and (dat_whole or dat_gone):
            mend, source = "completed", new
        elif not whole_new(new):
            mend = "removed"
    if source is None:
        if dat_gone and bak is not None and len(bak) >= 20:
            mend, source = "put back", bak
        elif dat_whole:
            source = dat
    return mend, source


def check_next_run(build, root, contents):
    """show_data, then onoff ON, after a case: the mend told and made, the
    last whole record read, no HOURS.NEW left."""
    problems = []
    mend, source = next_run_expects(contents)
    if build.show_data:
        shown = F.run_program([build.show_data, "--json", "d/"], cwd=root)
        try:
            facts = json.loads(shown.stdout)
        except ValueError:
            facts = {}
        if facts.get("mend_pending") != mend:
            problems.append("show_data: the mend pending is %r, expected %r" % (facts.get("mend_pending"), mend))
        if source is None:
            if shown.code != 2:
                problems.append("show_data without a whole record: exit %r, %r" % (shown.code, shown.stdout[-200:]))
        else:
            length, status, h, mi, sec, d, mo, y = struct.unpack("<BB6h", source[:14])
            stamp = {"year": y, "month": mo, "day": d, "hour": h, "minute": mi, "second": sec}
            if shown.code != 0 or facts.get("stamp") != stamp or facts.get("total_hours") != F.real6_value(source[14:]):
                problems.append("show_data: exit %r, %r; expected the record %s" % (shown.code, shown.stdout[-300:],
                                                                                   F.describe(source)))
    result = F.run_program([build.onoff, "ON", "d/"], cwd=root)
    out = result.stdout
    folder = os.path.join(root, "d")
    if source is None:
        if result.code != 2 or not out.rstrip(b"\r\n").endswith(F.LONG_INVALID_PATH):
            problems.append("the next onoff ON without a whole record: exit %r, %r" % (result.code, out[-200:]))
    else:
        running = source[1:2] == b"a"
        saved = source if running else F.record("a", *F.CLOCK_STAMP, source[14:20])
        report = b"This computer has been working since" if running else b"The computer has been turned off at"
        if result.code != 0 or report not in out:
            problems.append("the next onoff ON: exit %r, %r" % (result.code, out[-300:]))
        if mend is None and b"Mended" in out:
            problems.append("the next onoff ON told a mend: %r" % out[:120])
        if mend is not None and not out.startswith(MEND_LINES[mend] + b"\r\n"):
            problems.append("the next onoff ON did not begin with %r: %r" % (MEND_LINES[mend], out[:120]))
        now = F.read_or_none(os.path.join(folder, "HOURS.DAT"))
        if now != saved:
            problems.append("after the next onoff ON HOURS.DAT is %s, expected %s" % (F.describe(now),
                                                                                   F.describe(saved)))
    if result.stderr.strip():
        problems.append("the next onoff ON, standard error: %r" % result.stderr[-300:])
    left = F.other_files(folder)
    if left:
        problems.append("after the next onoff ON the folder holds %s" % left)
    return problems


def check_case(build, scenario, work, case):
    """Runs one case and the next run after it; gives (its name, problems, outcome)."""
    kind, name, nth, what, line, context = case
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
        problems.append("pair left as %s (%s)" % (state, describe_state(contents)))
    if extra:
        problems.append("other files in the folder: %s" % extra)
    if result.stderr.strip():
        problems.append("standard error: %r" % result.stderr[-400:])

    out = result.stdout
    number = result.stop_number()
    if kind == "kill":
        outcome = "killed, pair %s / %s / %s" % state
        if result.code not in (-9, 137):
            problems.append("not killed: exit %r" % result.code)
    else:
        # A run that ended leaves no HOURS.NEW, but a whole one where it
        # stopped with the new record on the disk.
        if state[2] != "missing" and (number is None or state[2] != "new"):
            problems.append("HOURS.NEW left (%s) by a run that ended with %r" % (state[2], result.code))
        if result.code == 2 and out.rstrip(b"\r\n").endswith(scenario.message):
            outcome = "exit 2, invalid-path message"
            if state != scenario.unchanged():
                problems.append("the invalid-path message, but the pair changed: %s" % (state,))
            if result.seconds < 2.9:
                problems.append("no pause of 3000 ms after the message (%.2f s)" % result.seconds)
        elif result.code == 6 and out.rstrip(b"\r\n").endswith(F.CHANGED_MEANWHILE) and what in ("ENOENT", "EOF"):
            # fix_data's look before its rewrite found HOURS.DAT gone or
            # short: changed by another run, as far as it can tell.
            outcome = "exit 6, changed meanwhile"
            if state != scenario.unchanged():
                problems.append("changed meanwhile, but the pair changed: %s" % (state,))
            if result.seconds < 2.9:
                problems.append("no pause of 3000 ms after the message (%.2f s)" % result.seconds)
        elif number is not None:
            outcome = "run-time stop %03d, pair %s / %s / %s" % ((number,) + state)
            if result.code != number:
                problems.append("stop line %03d but exit code %r" % (number, result.code))
            allowed = {100} if kind == "eof" else F.ERROR_NUMBERS[what]
            if "listing" in context and what == "EACCES":
                allowed = {2, 3}  # a folder that may not be listed: a name in another case is not found
            if what == "ENOENT" and context == {"HOURS.BAK"} and result.stop_line()[1] == "0021":
                # HOURS.BAK looked missing and was there at the link: the
                # name taken, as when a file comes to it meanwhile.
                allowed = {5}
            if number not in allowed:
                problems.append("run-time error %03d for %s, expected one of %s" % (number, what, sorted(allowed)))
            if scenario.program.endswith("onoff") and b"So far I had" in out:
                problems.append("the closing line after a run-time stop")
        elif result.code == 0 and CHANGED_LINE in out:
            # onoff's look before its save found HOURS.DAT gone or short: it
            # loads again and records its switch on what it finds.
            outcome = "exit 0, changed meanwhile, loaded again"
            if what not in ("ENOENT", "EOF"):
                problems.append("changed meanwhile after %s failed with %s" % (line, what))
            if state != scenario.success:
                problems.append("exit 0 but the pair is %s" % (state,))
        elif result.code == 0:
            outcome = "exit 0: the failure had a second way, pair %s / %s / %s" % state
            if state != scenario.success:
                problems.append("exit 0 but the pair is %s" % (state,))
            if not harmless(name, what, line, context):
                problems.append("the fault was ignored: exit 0 after %s failed with %s" % (line, what))
        else:
            outcome = "exit %r" % (result.code,)
            problems.append("ended with exit %r, output %r, error %r" % (result.code, out[-300:], result.stderr[-300:]))
    problems += check_next_run(build, root, contents)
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
            for name, nth, line, _ in steps:
                print("    %-12s #%-3d %s" % (name, nth, line[:110]))
            cases = []
            for name, nth, line, context in steps:
                cases += [("errno", name, nth, e, line, context) for e in ERRNOS]
                if name == "read":
                    cases.append(("eof", name, nth, "EOF", line, context))
                cases.append(("kill", name, nth, "KILL", line, context))
            if after:
                cases.append(("kill", after[0], after[1], "KILL-after-last", after[2], after[3]))
            tally.add_all(F.parallel(lambda c: check_case(build, scenario, work, c), cases))
            status |= tally.finish()
    return status


if __name__ == "__main__":
    sys.exit(main())
