#!/usr/bin/env python3
"""End of input and Ctrl-C at every key of a whole interaction, with keys
from a pipe (as from a boot script): a full dialogue of each program is cut
after every one of its keys, and in a second run a Ctrl-C (byte 3) is put in
at that place. Every cut or broken run must end at once with 255 and a line
end as its last output ("^C" before it for a Ctrl-C, never at the end of
input, where nobody pressed it), and leave the pair as it was, with no
HOURS.NEW or heartbeat beside it; only the whole dialogue writes, and only
what the dialogue asked for. A Ctrl-C during the
3000 ms pause of an expected failure ends that run with 255 too.

Usage: input_faults.py BUILD_DIR
"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faultlib as F  # noqa: E402

OFF_STAMP = (20, 0, 0, 4, 1, 2026)
AHEAD_STAMP = (10, 0, 0, 5, 1, 2026)  # two hours after the clock: the clock check asks


class Dialogue:
    def __init__(self, name, program, words, keys, dat, bak, new_dat, new_bak, folder="d"):
        self.name, self.program, self.words, self.keys = name, program, words, keys
        self.dat, self.bak, self.new_dat, self.new_bak, self.folder = dat, bak, new_dat, new_bak, folder


def dialogues(build):
    running_ahead = F.record("a", *AHEAD_STAMP, 10)
    stopped = F.record("l", *OFF_STAMP, 10)
    fresh = F.record("a", *F.CLOCK_STAMP, 0)
    access = build.access.encode()
    return [
        # N, another folder, a key that is no answer, then Y.
        Dialogue("new_data", build.new_data, ["d/"], b"nsub/\nxY", stopped, stopped, None, None, folder="sub"),
        # The clock is behind the stamp: N, a date, a time; the hours to 12:00 are added.
        Dialogue("onoff OFF, clock check", build.onoff, ["OFF", "d/"], b"maybe\nn\n1-5-2026\n12.00\n",
                 running_ahead, stopped, F.record("l", 12, 0, 0, 5, 1, 2026, 12), running_ahead),
        # Two passes: +1 for the total, N, then Enter everywhere.
        Dialogue("fix_data", build.fix_data, ["d/"], access + b"\n" * 7 + b"+1\nN" + b"\n" * 9,
                 stopped, running_ahead, F.record("l", *OFF_STAMP, 11), running_ahead),
    ]


def prepare(dialogue, work, tag):
    case_dir = F.scratch_in(work, dialogue.name + tag)
    root = os.path.join(case_dir, "p")
    F.write_pair(os.path.join(root, "d"), dialogue.dat, dialogue.bak)
    os.makedirs(os.path.join(root, "sub"), exist_ok=True)
    return case_dir, root


def pair(root, folder):
    return tuple(F.read_or_none(os.path.join(root, folder, n)) for n in ("HOURS.DAT", "HOURS.BAK"))


def run_case(build, dialogue, work, cut, ctrl_c):
    keys = dialogue.keys[:cut] + (b"\x03" + dialogue.keys[cut:] if ctrl_c else b"")
    tag = " %s at %d" % ("ctrl-c" if ctrl_c else "end", cut)
    case_dir, root = prepare(dialogue, work, tag)
    before = {f: pair(root, f) for f in ("d", "sub")}
    result = F.run_program([dialogue.program] + dialogue.words, cwd=root, stdin=keys, timeout=30)
    after = {f: pair(root, f) for f in ("d", "sub")}
    names = {f: sorted(os.listdir(os.path.join(root, f))) for f in ("d", "sub")}
    extra = {f: F.other_files(os.path.join(root, f)) for f in ("d", "sub")}
    F.remove(case_dir)
    problems = []
    whole = cut == len(dialogue.keys) and not ctrl_c
    if result.stderr.strip():
        problems.append("standard error: %r" % result.stderr[-300:])
    if whole:
        want = dict(before)
        if dialogue.folder == "sub":
            want["sub"] = (F.record("a", *F.CLOCK_STAMP, 0),) * 2
        else:
            want["d"] = (dialogue.new_dat, dialogue.new_bak)
        if result.code != 0:
            problems.append("the whole dialogue ended with %r: %r" % (result.code, result.stdout[-300:]))
        if after != want:
            problems.append("the whole dialogue left %s" % {k: tuple(map(F.describe, v)) for k, v in after.items()})
        if any(extra.values()):
            problems.append("the whole dialogue left other files: %s" % extra)
        return dialogue.name + tag, problems, "whole dialogue: exit %r" % (result.code,)
    if result.code != 255:
        problems.append("exit %r, expected 255; output %r" % (result.code, result.stdout[-300:]))
    if ctrl_c and not result.stdout.endswith(b"^C\r\n"):
        problems.append("the output does not end with ^C: %r" % result.stdout[-120:])
    if not ctrl_c and (b"^C" in result.stdout or not result.stdout.endswith(b"\r\n")):
        problems.append("the end of input is not a line end alone: %r" % result.stdout[-120:])
    if after != before:
        problems.append("the pair changed: %s" % {k: tuple(map(F.describe, v)) for k, v in after.items()})
    # Nothing written at all: no HOURS.NEW, no heartbeat; the lock file at most.
    if any(set(n) - {"HOURS.DAT", "HOURS.BAK", "HOURS.LCK"} for n in names.values()):
        problems.append("a cut run left files: %s" % names)
    if result.seconds > 2.9:
        problems.append("took %.1f s: it waited" % result.seconds)
    return dialogue.name + tag, problems, "%s: exit %r" % ("Ctrl-C" if ctrl_c else "end of input", result.code)


def pause_cases(build, work):
    """A Ctrl-C byte behind the answer that leads to a pause, from a pipe: the
    program asks for no further key, so it never reads that byte; the run
    ends with its own code after its pause, and the byte is left for
    whatever reads the input next."""
    running_ahead = F.record("a", *AHEAD_STAMP, 10)
    stopped = F.record("l", *OFF_STAMP, 10)
    damaged = F.record("A", *OFF_STAMP, 10)
    cases = [
        ("onoff Y at the clock check, Ctrl-C behind", build.onoff, ["OFF", "d/"], b"y\n", running_ahead, 1),
        ("onoff damaged Status, Ctrl-C behind", build.onoff, ["ON", "d/"], b"", damaged, 3),
        ("onoff bad word, Ctrl-C behind", build.onoff, ["OF", "d/"], b"", stopped, 2),
        ("onoff no HOURS.DAT, Ctrl-C behind", build.onoff, ["ON", "nodir/"], b"", stopped, 2),
        ("fix_data no HOURS.DAT, Ctrl-C behind", build.fix_data, ["nodir/"], build.access.encode(), stopped, 2),
        ("new_data no folder, Ctrl-C behind", build.new_data, ["nodir/"], b"Y", stopped, 2),
    ]
    out = []
    for name, program, words, keys, dat, code in cases:
        case_dir = F.scratch_in(work, name)
        root = os.path.join(case_dir, "p")
        F.write_pair(os.path.join(root, "d"), dat, stopped)
        before = pair(root, "d")
        keys_file = os.path.join(case_dir, "keys")
        with open(keys_file, "wb") as f:
            f.write(keys + b"\x03rest")
        result = F.run_program([program] + words, cwd=root, stdin_file=keys_file, timeout=30, then_cat=True)
        problems = []
        if result.code != code or b"^C" in result.stdout:
            problems.append("exit %r, output %r" % (result.code, result.stdout[-200:]))
        if not result.stdout.endswith(b"\x03rest"):
            problems.append("the input after the last key asked for was not left: %r" % result.stdout[-20:])
        if pair(root, "d") != before:
            problems.append("the pair changed")
        if result.seconds < 2.9 or result.seconds > 4:
            problems.append("took %.1f s" % result.seconds)
        F.remove(case_dir)
        out.append((name, problems, "Ctrl-C behind the last key: exit %r" % (result.code,)))
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = F.Build(sys.argv[1])
    cases = []
    for d in dialogues(build):
        for cut in range(len(d.keys) + 1):
            cases.append((d, cut, False))
            # A Ctrl-C behind the very last key may come after the save
            # (it is seen at the next output); it is not tried there.
            if cut < len(d.keys):
                cases.append((d, cut, True))
    tally = F.Tally("end of input and Ctrl-C at every key")
    with F.scratch_folder("hours-input-faults-") as work:
        tally.add_all(F.parallel(lambda c: run_case(build, c[0], work, c[1], c[2]), cases))
        tally.add_all(pause_cases(build, work))
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
