#!/usr/bin/env python3
"""Symbolic links at HOURS.DAT and HOURS.BAK, pointing to a file outside the
folder, through onoff ON (on a record of a computer shut off, so that it
saves), onoff OFF (on a running one), fix_data (the access key, Enter at the
fields, "+1000" for the total, Enter), new_data (Y) and show_data.

planted: a link made by another user (uid 65534) is never followed, read or
written, for the run of root. In a folder 0777 of root the folder itself is
refused: "The folder d/ is refused for HOURS.DAT: anyone may change its
files !!!" and code 2 from every program. In a folder 1777 of root, and in
that user's folder 0775 (group-writable), the link is another user's file:
at HOURS.DAT "HOURS.DAT belongs to another user !!!" and code 2; at
HOURS.BAK it is left as it is, and the save of onoff and new_data keeps no
backup (onoff: "HOURS.BAK belongs to another user: no backup was kept.").
The file it points to is never touched, and the link stays. The same user's
link in that user's own folder 0755 is followed: the person's own link goes
on working, for the person's runs (as uid 65534, in a user namespace of that
user) and for root's show_data.
Needs root (to make files as another user, outside the user namespace).

own: the run's own link in a folder of its own (0755) is followed, and a
save puts the file itself at the name of the link: onoff's save makes the
link at HOURS.DAT the new HOURS.BAK (its second name) and puts a new
HOURS.DAT in place, or erases the link at HOURS.BAK (never what it points
to); fix_data's rewrite replaces the link at HOURS.DAT with a file, new_data
both links; the file a link pointed to keeps what it held. show_data reads
through the link.

race: a preloaded shim (tests/shims/plant_link_in_save.c) puts a link to a
file outside (or to a name outside that does not exist yet) at HOURS.NEW
just before the save creates it: the create refuses it (5 at 0000:0022),
nothing outside is written or created, the pair as it was; a link to a file
is removed by the next run as an unfinished HOURS.NEW. On a file system
without links (the shim refuses the link to HOURS.BAK as FAT does) it puts
the link at HOURS.DAT right after the save renamed HOURS.DAT to HOURS.BAK:
HOURS.NEW takes the link's place, nothing is written through it.

Usage: planted_links.py BUILD_DIR planted|own|race
(HOURS_SHIMS: the folder of the built shim, when not BUILD_DIR/tests/shims)
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faultlib as F  # noqa: E402

NOBODY = F.NOBODY
RUNNING = F.record("a", 7, 0, 0, 5, 1, 2026, 10)
SHUT_OFF = F.record("l", 6, 0, 0, 5, 1, 2026, 10)
OTHER = F.record("l", 5, 0, 0, 4, 1, 2026, 3)  # the record of the name without the link
FRESH = F.record("a", *F.CLOCK_STAMP, 0)
PROGRAMS = ["onoff ON", "onoff OFF", "fix_data", "new_data", "show_data"]
SKIP = 77


def command(build, program):
    return {
        "onoff ON": ([build.onoff, "ON", "d/"], b""),
        "onoff OFF": ([build.onoff, "OFF", "d/"], b""),
        "fix_data": ([build.fix_data, "d/"], build.access.encode() + b"\n" * 7 + b"+1000\n\n"),
        "new_data": ([build.new_data, "d/"], b"Y"),
        "show_data": ([build.show_data, "--json", "d/"], b""),
    }[program]


def loaded(program):
    """The record a program is given at the name it loads."""
    return SHUT_OFF if program == "onoff ON" else RUNNING


def saved(program, content):
    """What a program alone saves over content, the record it loaded."""
    if program == "onoff ON":
        return F.record("a", *F.CLOCK_STAMP, 10)
    if program == "onoff OFF":
        return F.record("l", *F.CLOCK_STAMP, 11)
    if program == "fix_data":
        return content[:14] + F.real6(F.real6_value(content[14:]) + 1000)
    return FRESH


def state(folder, outside_file):
    """(what is at HOURS.DAT, at HOURS.BAK, the outside file): a record, or
    "link" for a link to the outside file, or a description."""
    def at(path):
        if os.path.islink(path):
            return "link" if os.readlink(path) == outside_file else "link to " + os.readlink(path)
        return F.read_or_none(path)
    return at(os.path.join(folder, "HOURS.DAT")), at(os.path.join(folder, "HOURS.BAK")), F.read_or_none(outside_file)


def show(s):
    return tuple(x if isinstance(x, str) else F.describe(x) for x in s)


# How a link is taken: the folder refused, another user's file at the name,
# or followed.
REFUSED, OTHERS, FOLLOWED = "refused folder", "another user's", "followed"
REFUSAL = b"The folder d/ is refused for HOURS.DAT: anyone may change its files !!!"
OTHERS_DAT = b"\x07 HOURS.DAT belongs to another user !!!  Nothing was read or written.\x07"
NO_BACKUP = b"HOURS.BAK belongs to another user: no backup was kept.\r\n"


def expected(where, how, program):
    """(exit code, what the output holds near its end, state after) for a
    link at `where` pointing to the outside file, which holds the loaded
    record when the link is at HOURS.DAT and OTHER when it is at HOURS.BAK."""
    record = loaded(program)
    start = ("link", OTHER, record) if where == "HOURS.DAT" else (record, "link", OTHER)
    if how == REFUSED:
        if program == "show_data":
            return 2, b"the folder is refused for HOURS.DAT: anyone may change its files", start
        return 2, REFUSAL, start
    if where == "HOURS.DAT":
        if how == OTHERS:
            if program == "show_data":
                return 2, b"HOURS.DAT belongs to another user, in a folder others may write to", start
            return 2, OTHERS_DAT, start
        if program in ("onoff ON", "onoff OFF"):
            # HOURS.BAK is made a second name of the link, the new HOURS.DAT a file.
            return 0, b"hours of work.", (saved(program, record), "link", record)
        if program == "fix_data":
            return 0, None, (saved(program, record), OTHER, record)  # the file in the link's place
        if program == "new_data":
            return 0, None, (FRESH, FRESH, record)
        return 0, b'"status": "running"', start
    if program == "show_data":
        return 0, None, start
    if program == "fix_data":
        return 0, None, (saved(program, record), "link", OTHER)
    if how == OTHERS:
        # Left as it is: the save keeps no backup.
        if program == "new_data":
            return 0, None, (FRESH, "link", OTHER)
        return 0, NO_BACKUP, (saved(program, record), "link", OTHER)
    if program == "new_data":
        return 0, None, (FRESH, FRESH, OTHER)  # the file in the link's place
    return 0, b"hours of work.", (saved(program, record), record, OTHER)  # the link was erased


# The folders tried: (name, mode, folder of uid 65534, link by uid 65534,
# run as uid 65534, how the link is taken, the programs). The test's user
# namespace gives its root no rights over the folder of a user outside its
# map (the real root has them), so a save could not make its HOURS.NEW
# there: the folder 0775 of uid 65534 has root's group, and root's run in
# the folder 0755 of uid 65534 is show_data's alone.
ALL = PROGRAMS
PLANTED = [
    ("planted by another user in a folder 0777 of root", 0o777, False, True, False, REFUSED, ALL),
    ("planted by another user in a folder 1777 of root", 0o1777, False, True, False, OTHERS, ALL),
    ("the folder owner's link, the folder 0775 (group-writable)", 0o775, True, True, False, OTHERS, ALL),
    ("a user's own link in the user's folder 0755, run by root", 0o755, True, True, False, FOLLOWED, ["show_data"]),
    ("a user's own link in the user's folder 0755, run by the user", 0o755, True, True, True, FOLLOWED, ALL),
]
OWN = [("the run's own link in its own folder 0755", 0o755, False, False, False, FOLLOWED, ALL)]


def run(argv, cwd, keys, as_nobody):
    """run_program, or the same run started as uid 65534."""
    if as_nobody:
        return F.run_as_nobody(argv, cwd=cwd, stdin=keys)
    return F.run_program(argv, cwd=cwd, stdin=keys, timeout=20)


def run_case(build, work, where, setting, program):
    """One link at `where` pointing outside; returns (name, problems, outcome)."""
    title, mode, folder_of_nobody, by_nobody, as_nobody, how, _ = setting
    name = "%s at %s, %s" % (title, where, program)
    root = F.scratch_in(work, name)
    os.chmod(root, 0o755)
    folder, outside = os.path.join(root, "d"), os.path.join(root, "outside")
    os.makedirs(folder)
    os.makedirs(outside)
    outside_file = os.path.join(outside, "victim")
    record = loaded(program)
    other = "HOURS.BAK" if where == "HOURS.DAT" else "HOURS.DAT"
    first = record if where == "HOURS.DAT" else OTHER  # what the outside file holds
    with open(outside_file, "wb") as f:
        f.write(first)
    with open(os.path.join(folder, other), "wb") as f:
        f.write(OTHER if where == "HOURS.DAT" else record)
    owned = [folder, os.path.join(folder, other), outside, outside_file] if as_nobody else [folder]
    if folder_of_nobody:
        for path in owned:
            group_writable = path == folder and mode & 0o020
            os.chown(path, NOBODY, 0 if group_writable else NOBODY)
    os.chmod(folder, mode)
    link = os.path.join(folder, where)
    if by_nobody:
        subprocess.run(F.as_nobody(["ln", "-s", outside_file, link]), check=True)
    else:
        os.symlink(outside_file, link)
    outside_stat = os.stat(outside_file)
    code, ending, after = expected(where, how, program)
    argv, keys = command(build, program)
    result = run(argv, root, keys, as_nobody)
    problems = []
    out = result.stderr if program == "show_data" and code else result.stdout
    if result.code != code:
        problems.append("exit %r, expected %d: %r %r" % (result.code, code, result.stdout[-200:], result.stderr[-200:]))
    elif ending and ending not in (out if program == "show_data" else out[-200:]):
        problems.append("the output ends %r, expected %r" % (out[-200:], ending))
    now = state(folder, outside_file)
    if now != after:
        problems.append("DAT, BAK, outside file are %s; expected %s" % (show(now), show(after)))
    if after[2] == first and os.stat(outside_file).st_mtime_ns != outside_stat.st_mtime_ns:
        problems.append("the outside file was written to")
    extra = F.other_files(folder)
    if extra:
        problems.append("files left in the folder: %s" % extra)
    F.remove(root)
    return name, problems, "%s: %s at %s, exit %r" % (how, program, where, result.code)


def links(build, work, settings):
    programs = [p for p in PROGRAMS if p != "show_data" or build.show_data]
    cases = [(w, s, p) for s in settings for w in ("HOURS.DAT", "HOURS.BAK") for p in s[6] if p in programs]
    return F.parallel(lambda c: run_case(build, work, *c), cases)


def run_with_shim(build, root, program, shim, env):
    argv, keys = command(build, program)
    p = F.start_program(argv, root, environment=env + ["LD_PRELOAD=%s:%s" % (F.FAKETIME_LIBRARY, shim)],
                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        out, err = p.communicate(timeout=20)
        return F.Result(p.returncode, out, err)
    except subprocess.TimeoutExpired:
        p.kill()
        out, err = p.communicate()
        return F.Result("timeout", out, err)


def race(build, work):
    # HOURS_SHIMS: the folder of the built shims, for a build of the programs without them.
    shims = os.environ.get("HOURS_SHIMS", os.path.join(build.dir, "tests", "shims"))
    shim = os.path.join(shims, "plant_link_in_save.so")
    if not os.path.exists(shim):
        sys.exit("not built: %s" % shim)
    results = []
    for at in ("HOURS.NEW", "HOURS.DAT"):
        for program in ("onoff ON", "onoff OFF"):
            for target in ("a file", "a name that does not exist"):
                name = "link planted at %s to %s, %s" % (at, target, program)
                root = F.scratch_in(work, name)
                folder, outside = os.path.join(root, "d"), os.path.join(root, "outside")
                os.makedirs(outside)
                record = loaded(program)
                F.write_pair(folder, record, OTHER)
                outside_file = os.path.join(outside, "victim")
                if target == "a file":
                    with open(outside_file, "wb") as f:
                        f.write(b"not to be written")
                want_outside = b"not to be written" if target == "a file" else None
                env = ["PLANT_LINK_AT=" + at, "PLANT_LINK_TARGET=" + outside_file]
                result = run_with_shim(build, root, program, shim, env)
                problems = []
                if result.stderr != b"plant_link_in_save: a link planted at %s\n" % at.encode():
                    problems.append("standard error: %r" % result.stderr[-200:])
                planted = os.path.join(folder, "HOURS.NEW")
                if at == "HOURS.NEW":
                    # The create refuses the link; the pair is as it was.
                    if result.code != 5 or not result.stdout.endswith(b"Runtime error 005 at 0000:0022.\r\n"):
                        problems.append("exit %r, expected the stop 5 at 0000:0022: %r %r" % (
                            result.code, result.stdout[-120:], result.stderr[-200:]))
                    now = state(folder, outside_file)
                    if now != (record, OTHER, want_outside):
                        problems.append("DAT, BAK, outside file are %s; expected the pair as it was, %s" % (
                            show(now), "the file as it was" if want_outside else "no file"))
                    if not os.path.islink(planted):
                        problems.append("the planted link at HOURS.NEW is gone")
                    if target == "a file":
                        # The next run takes the link to a file that holds no
                        # record for an unfinished HOURS.NEW: the link goes,
                        # the file it points to stays.
                        after = F.run_program([build.onoff, "ON", "d/"], cwd=root)
                        if after.code != 0 or not after.stdout.startswith(
                                b"Mended: an unfinished HOURS.NEW was removed.\r\n"):
                            problems.append("the next onoff ON: exit %r, %r" % (after.code, after.stdout[:160]))
                        if os.path.lexists(planted) or F.read_or_none(outside_file) != want_outside:
                            problems.append("after the next onoff ON: HOURS.NEW %s, the outside file %r" % (
                                "is left" if os.path.lexists(planted) else "is gone", F.read_or_none(outside_file)))
                else:
                    # HOURS.NEW takes the place of the link.
                    if result.code != 0 or b"hours of work." not in result.stdout:
                        problems.append("exit %r, expected 0: %r %r" % (result.code, result.stdout[-120:],
                                                                        result.stderr[-200:]))
                    now = state(folder, outside_file)
                    if now != (saved(program, record), record, want_outside):
                        problems.append("DAT, BAK, outside file are %s; expected the new record, the old one, %s" % (
                            show(now), "the file as it was" if want_outside else "no file"))
                    if F.other_files(folder):
                        problems.append("files left in the folder: %s" % F.other_files(folder))
                results.append((name, problems, "planted at %s: exit %r" % (at, result.code)))
                F.remove(root)
    return results


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("planted", "own", "race"):
        sys.exit(__doc__)
    build = F.Build(sys.argv[1])
    mode = sys.argv[2]
    if mode == "planted" and os.geteuid() != 0:
        print("SKIP: links made by another user need root (the links are made as uid %d outside the "
              "user namespace); not root here" % NOBODY)
        return SKIP
    tally = F.Tally("links, " + mode)
    with F.scratch_folder("hours-links-") as work:
        os.chmod(work, 0o755)  # uid 65534 must reach the folders inside, and the programs
        if mode == "planted":
            build = F.ProgramsForEveryone(build, os.path.join(work, "programs"))
        tally.add_all(race(build, work) if mode == "race"
                      else links(build, work, PLANTED if mode == "planted" else OWN))
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
