#!/usr/bin/env python3
"""Hostile hours files through all three programs: every length from 0 to 40
bytes, Status lengths other than 1, extreme stamps (-32768 to 32767 in every
field, months outside 1 to 12, the year -32768), extreme and NaN-like Real6
bit patterns, and seeded random 20-byte records.

onoff runs without a keyboard (standard input at its end), so a run that
would have to ask the clock check ends with 255 and writes nothing. fix_data
gets the access key, Enter at all eight prompts and Enter at the question.
new_data gets Y. Beside each HOURS.DAT stands a whole HOURS.BAK, so that a
HOURS.DAT shorter than a record is put back from it first ("Mended: ..."),
and the run goes on with that record; a short HOURS.DAT alone is the
run-time stop 100, as no file holds a whole record.

The oracle is a model of the day walk and of the hours, written out here
once more: for every run it gives the exit code, and for a run that saves,
the record it must save (the stamp of the clock, the status, the total plus
the elapsed hours, within the rounding of Real6); the hours sentence and the
closing line must show the true counts. Beyond that, for every run: no
crash, no sanitizer report, no hang, a defined ending of the output, nothing
written by a run that writes nothing (but the mend), nothing written that has
no six-byte form or a value the programs never store, and no file left
beside the pair but its lock file and its heartbeat.

Usage: hostile_files.py BUILD_DIR [SEED [COUNT]]
"""

import math
import os
import random
import re
import struct
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faultlib as F  # noqa: E402

DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
CLOCK_DATE = (5, 1, 2026)  # the frozen clock: Day, Month, Year
CLOCK_HOURS = 8.0
EXTREMES = [-32768, -32767, -1, 0, 1, 2, 12, 13, 23, 24, 28, 29, 30, 31, 32, 59, 60, 99, 1979, 1980,
            2025, 2026, 2027, 2099, 2100, 32766, 32767]
FIX_MESSAGE = b"\x07Error in the \"HOURS.DAT\" file. Please use the tool FIX_DATA !\x07"
CLOSING = re.compile(rb"So far I had(-?\d+)\.(-?\d+) hours of work\.\r\n\r\n$")
BACKUP = F.record("l", 1, 2, 3, 4, 5, 1999, 77)  # the HOURS.BAK beside every hostile HOURS.DAT
PUT_BACK = b"Mended: HOURS.DAT was put back from HOURS.BAK.\r\n"
PHRASE = re.compile(rb"(?:That's actually |That is only )(?:(\d+) hours? )?(?:and )?(?:(\d+) minutes? )?!\r\n\r\n")


# --- the model -----------------------------------------------------------

def is_leap(y):
    """The Gregorian calendar: every fourth year, but of the centuries only every fourth."""
    return (y % 4 == 0 and y % 100 != 0) or y % 400 == 0


def advance(d, m, y):
    """One step of the walk; the increments are made on wide integers."""
    d += 1
    if d == 29 and m == 2 and is_leap(y):
        return d, m, y
    if m < 1 or m > 12 or d > DAYS[m - 1]:
        d, m = 1, m + 1
        if m > 12:
            m, y = 1, y + 1
    return d, m, y


def is_date(d, m, y):
    return 1 <= m <= 12 and 1 <= d <= DAYS[m - 1] + (1 if m == 2 and is_leap(y) else 0)


def ordinal(d, m, y):
    # Leap years in [0, y), counted below 0 as negative (Python's // rounds down).
    leap_years_before = (y + 3) // 4 - (y + 99) // 100 + (y + 399) // 400
    before_month = sum(DAYS[:m - 1]) + (1 if m > 2 and is_leap(y) else 0)
    return 365 * y + leap_years_before + before_month + d


def ahead(d, m, y, cd, cm, cy):
    return (y, m, d) > (cy, cm, cd)


def walk(d, m, y, cd, cm, cy):
    """The steps from the stored date to the clock's: stepped one by one
    until the stored date is a date of the calendar, then counted."""
    steps = 0
    while (d, m, y) != (cd, cm, cy) and not is_date(d, m, y):
        d, m, y = advance(d, m, y)
        steps += 1
    return steps + ordinal(cd, cm, cy) - ordinal(d, m, y)


def fields(content):
    length, status, h, mi, s, d, mo, y = struct.unpack("<BB6h", content[:14])
    return length, chr(status), h, mi, s, d, mo, y, bytes(content[14:20])


def elapsed_hours(content):
    """None when the clock check would have to ask, else the hours."""
    _, _, h, mi, s, d, mo, y, _ = fields(content)
    if ahead(d, mo, y, *CLOCK_DATE):
        return None
    e = (CLOCK_HOURS - (h + mi / 60 + s / 3600)) + 24 * walk(d, mo, y, *CLOCK_DATE)
    return None if e < 0 else e


def near_boundary(x, scale=1e-6):
    """x lies so close to a whole number that Real6 rounding may decide."""
    return abs(x - round(x)) <= scale * max(1.0, abs(x))


# --- one run -------------------------------------------------------------

def expect_onoff(word, content):
    """(exit code, record saved or None, elapsed hours or None)."""
    if len(content) < 20:
        return 100, None, None
    length, status, *_ = fields(content)
    status = status if length == 1 else None
    on = word == "ON"
    if status == "a":
        e = elapsed_hours(content)
        if e is None:
            return 255, None, None
        return 0, (None if on else "l"), e
    if status == "l" and on:
        # A switch-off ahead of the clock is asked about as a running period
        # would be; without a keyboard the run ends there.
        if elapsed_hours(content) is None:
            return 255, None, None
        return 0, "a", 0.0
    return (3 if on else 4), None, None


def loaded(content, backup):
    """(the record a run reads, whether it was put back from HOURS.BAK): a
    HOURS.DAT shorter than a record beside a whole HOURS.BAK is mended first."""
    if len(content) < 20 and backup is not None and len(backup) >= 20:
        return backup, True
    return content, False


def check_onoff(build, word, hostile, backup, work, name):
    case_dir = F.scratch_in(work, name)
    root = os.path.join(case_dir, "p")
    F.write_pair(os.path.join(root, "d"), hostile, backup)
    old_bak = F.read_or_none(os.path.join(root, "d", "HOURS.BAK"))
    result = F.run_program([build.onoff, word, "d/"], cwd=root)
    dat = F.read_or_none(os.path.join(root, "d", "HOURS.DAT"))
    bak = F.read_or_none(os.path.join(root, "d", "HOURS.BAK"))
    extra = F.other_files(os.path.join(root, "d"))
    F.remove(case_dir)
    problems = common_problems(result, extra)
    content, mended = loaded(hostile, backup)
    code, saves, e = expect_onoff(word, content)
    out = result.stdout
    if mended != out.startswith(PUT_BACK):
        problems.append("HOURS.DAT of %d bytes beside %s: the output begins %r" % (
            len(hostile), "a whole HOURS.BAK" if backup else "no HOURS.BAK", out[:80]))
    if result.code != code:
        problems.append("exit %r, expected %d; output %r" % (result.code, code, out[-300:]))
        return problems, "onoff %s exit %r" % (word, result.code)
    if code == 0:
        m = CLOSING.search(out)
        if not m:
            problems.append("no closing line at the end: %r" % out[-200:])
        total = F.real6_value(content[14:20])
        shown = total + (e or 0.0) if saves != "a" else total
        if m and not near_boundary(shown) and int(m.group(1)) != math.trunc(shown):
            problems.append("closing line shows %s, expected the integer part of %r" % (m.group(1), shown))
        if e and round(e * 60) != 0:
            check_phrase(out, e, problems)
    elif code in (3, 4):
        if not out.rstrip(b"\r\n").endswith(FIX_MESSAGE):
            problems.append("no FIX_DATA message: %r" % out[-200:])
    elif code == 100:
        if F.Result(code, out, b"").stop_number() != 100:
            problems.append("no run-time stop 100: %r" % out[-200:])
    elif code == 255:
        if b"^C" in out or not out.endswith(b"\r\n"):
            problems.append("end of input not told with a line end alone: %r" % out[-200:])
    if saves:
        # SaveWithBackup: the whole old file is HOURS.BAK, the record alone HOURS.DAT.
        if bak != content:
            problems.append("HOURS.BAK is not the old HOURS.DAT: %s" % F.describe(bak))
        problems += check_saved(dat, content, saves, e)
    elif (dat, bak) != (content, old_bak):
        problems.append("a run that saves nothing changed the pair: DAT %s, BAK %s" % (F.describe(dat), F.describe(bak)))
    return problems, "onoff %s exit %d%s%s" % (word, code, ", saved" if saves else "", ", put back" if mended else "")


def check_phrase(out, e, problems):
    m = PHRASE.search(out)
    if not m:
        problems.append("no hours sentence for %r hours: %r" % (e, out[-300:]))
        return
    hours, minutes = int(m.group(1) or 0), int(m.group(2) or 0)
    frac_minutes = (e - math.trunc(e)) * 60
    if near_boundary(e) or near_boundary(frac_minutes - 0.5):
        return
    if hours != math.trunc(e) or minutes != math.floor(frac_minutes + 0.5):
        problems.append("sentence %r for %r hours" % (m.group(0), e))


def check_saved(dat, old, status, e):
    problems = []
    if dat is None or len(dat) != 20:
        return ["the saved HOURS.DAT is %s" % F.describe(dat)]
    length, st, h, mi, s, d, mo, y, total = fields(dat)
    if (length, st) != (1, status):
        problems.append("saved Status length %d %r, expected %r" % (length, st, status))
    if (h, mi, s, d, mo, y) != F.CLOCK_STAMP:
        problems.append("saved stamp %s is not the clock's" % F.describe(dat))
    old_total = old[14:20]
    if status == "a":
        if F.real6_value(total) != F.real6_value(old_total):
            problems.append("ON changed the total: %s" % F.describe(dat))
    else:
        want = F.real6_value(old_total) + e
        got = F.real6_value(total)
        if abs(got - want) > 1e-9 * max(abs(want), abs(e), 1.0):
            problems.append("saved total %r, expected %r + %r" % (got, F.real6_value(old_total), e))
    if total[0] == 0 and total != bytes(6) and status == "l":
        problems.append("a computed zero saved with stray bytes: %s" % total.hex(" "))
    return problems


def check_fix_data(build, hostile, bak, work, name):
    case_dir = F.scratch_in(work, name)
    root = os.path.join(case_dir, "p")
    F.write_pair(os.path.join(root, "d"), hostile, bak)
    keys = build.access.encode() + b"\n" * 9
    result = F.run_program([build.fix_data, "d/"], cwd=root, stdin=keys)
    dat_after = F.read_or_none(os.path.join(root, "d", "HOURS.DAT"))
    bak_after = F.read_or_none(os.path.join(root, "d", "HOURS.BAK"))
    extra = F.other_files(os.path.join(root, "d"))
    F.remove(case_dir)
    problems = common_problems(result, extra)
    if bak_after != bak:
        problems.append("fix_data touched HOURS.BAK")
    content, mended = loaded(hostile, bak)
    if mended != (PUT_BACK.rstrip(b"\r\n") in result.stdout):
        problems.append("HOURS.DAT of %d bytes beside %s: the mend %s" % (
            len(hostile), "a whole HOURS.BAK" if bak else "no HOURS.BAK", "not told" if mended else "told"))
    if len(content) < 20:
        if result.code != 100 or result.stop_number() != 100:
            problems.append("exit %r, expected the run-time stop 100" % (result.code,))
        if dat_after != content:
            problems.append("a short HOURS.DAT changed")
        return problems, "fix_data exit %r" % (result.code,)
    total = F.real6_value(content[14:20])
    in_range = abs(math.trunc(total)) < 2 ** 31
    if result.code == 0:
        # Enter everywhere rewrites the record as loaded: 20 bytes, its total
        # within 32 bits (a zero may lose its stray bytes).
        if dat_after is None or len(dat_after) != 20:
            problems.append("rewritten HOURS.DAT is %s" % F.describe(dat_after))
        elif dat_after[:14] != content[:14] or F.real6_value(dat_after[14:]) != total:
            problems.append("rewritten record %s differs from the loaded %s" % (
                F.describe(dat_after), F.describe(content[:20])))
        if not in_range:
            problems.append("a total beyond 32 bits was written: %r" % total)
    elif result.code == 255:
        if in_range:
            problems.append("Enter everywhere did not save a record in range")
        if dat_after != content:
            problems.append("a run that ended without saving changed HOURS.DAT")
    else:
        problems.append("exit %r; output %r" % (result.code, result.stdout[-300:]))
    return problems, "fix_data exit %r%s%s" % (result.code, "" if in_range else ", total beyond 32 bits",
                                               ", put back" if mended else "")


def check_new_data(build, content, work, name):
    case_dir = F.scratch_in(work, name)
    root = os.path.join(case_dir, "p")
    F.write_pair(os.path.join(root, "d"), content, content)
    result = F.run_program([build.new_data, "d/"], cwd=root, stdin=b"Y")
    fresh = F.record("a", *F.CLOCK_STAMP, 0)
    pair = (F.read_or_none(os.path.join(root, "d", "HOURS.DAT")), F.read_or_none(os.path.join(root, "d", "HOURS.BAK")))
    extra = F.other_files(os.path.join(root, "d"))
    F.remove(case_dir)
    problems = common_problems(result, extra)
    if result.code != 0 or pair != (fresh, fresh):
        problems.append("exit %r, pair %s / %s" % (result.code, F.describe(pair[0]), F.describe(pair[1])))
    return problems, "new_data exit %r" % (result.code,)


def common_problems(result, extra):
    problems = []
    if extra:
        problems.append("other files beside the pair: %s" % extra)
    if result.code == "timeout":
        problems.append("the run did not end")
    elif isinstance(result.code, int) and result.code < 0:
        problems.append("killed by signal %d" % -result.code)
    elif result.code == 199:
        problems.append("sanitizer report")
    if result.stderr.strip():
        problems.append("standard error: %r" % result.stderr[-600:])
    return problems


# --- the files -----------------------------------------------------------

def hostile_files(seed, count):
    """(name, content, programs) for every case."""
    base = F.record("a", 6, 0, 0, 5, 1, 2026, 10)
    tail = F.record("l", 20, 0, 0, 4, 1, 2026, 99)
    files = []
    for n in range(41):
        files.append(("length %d" % n, (base + tail)[:n], ("ON", "OFF", "fix", "new")))
    # A short HOURS.DAT without a HOURS.BAK: no file holds a whole record.
    for n in range(20):
        files.append(("length %d alone" % n, (base + tail)[:n], ("ON", "OFF", "fix"), None))
    for length in (0, 2, 255):
        for status in "al":
            files.append(("Status length %d %r" % (length, status),
                          F.record(status, 6, 0, 0, 5, 1, 2026, 10, status_length=length), ("ON", "OFF", "fix")))
    for status in "Al \x00":
        files.append(("Status %r" % status, F.record(status, 6, 0, 0, 5, 1, 2026, 10), ("ON", "OFF", "fix")))
    # Each stamp field at every extreme, the others those of a stamp earlier today.
    stamp = [6, 0, 0, 5, 1, 2026]
    for i, field in enumerate(["Hour", "Minute", "Second", "Day", "Month", "Year"]):
        for v in EXTREMES:
            s = list(stamp)
            s[i] = v
            files.append(("%s %d" % (field, v), F.record("a", *s, 10), ("ON", "OFF", "fix")))
    for s in ([0, 0, 0, 1, 1, -32768], [-32768, -32768, -32768, -32768, -32768, -32768],
              [32767, 32767, 32767, 32767, 32767, 2025], [23, 59, 59, 31, 12, 2025], [0, 0, 0, 29, 2, 2025],
              [0, 0, 0, 40, 1, 2026], [0, 0, 0, -2, 1, 2026], [0, 0, 0, 5, -32768, 2026], [0, 0, 0, 5, 13, 2025],
              [8, 0, 0, 5, 1, 2026], [8, 0, 1, 5, 1, 2026], [-32768, 0, 0, 5, 1, 2026]):
        files.append(("stamp %s" % s, F.record("a", *s, 10), ("ON", "OFF", "fix")))
    # Real6 bit patterns: zero with stray bytes, the ends of the range, 32-bit limits, all ones.
    patterns = [bytes(6), bytes([0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF]), bytes([0xFF] * 6), bytes([0xFF] * 5 + [0x7F]),
                bytes([1, 0, 0, 0, 0, 0]), bytes([1, 0, 0, 0, 0, 0x80]), F.real6(2 ** 31 - 1), F.real6(2 ** 31),
                F.real6(-2 ** 31), F.real6(2 ** 31 - 0.5), F.real6(-(2 ** 31 - 1)), F.real6(1e30), F.real6(-1e30),
                bytes([0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F]), bytes([0xA0, 0, 0, 0, 0, 0x80])]
    for p in patterns:
        for status in "al":
            files.append(("total %s %r" % (p.hex(" "), status), F.record(status, 6, 0, 0, 5, 1, 2026, p),
                          ("ON", "OFF", "fix")))
    rng = random.Random(seed)
    for k in range(count):
        r = rng.random()
        head = bytes([1, ord("a")]) if r < 0.6 else bytes([1, ord("l")]) if r < 0.85 else rng.randbytes(2)
        values = []
        for _ in range(6):
            kind = rng.random()
            values.append(rng.choice(EXTREMES) if kind < 0.4 else rng.randint(-32768, 32767) if kind < 0.6 else None)
        defaults = [rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59), rng.randint(1, 28),
                    rng.randint(1, 12), rng.randint(1980, 2026)]
        stamp = [v if v is not None else dft for v, dft in zip(values, defaults)]
        total = rng.randbytes(6) if rng.random() < 0.4 else F.real6(rng.uniform(-1e6, 1e6))
        content = head + struct.pack("<6h", *stamp) + total
        files.append(("random %d (%s)" % (k, content.hex()), content, ("ON", "OFF", "fix")))
    return files


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = F.Build(sys.argv[1])
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 150
    runs = []
    for name, content, programs, *backup in hostile_files(seed, count):
        for p in programs:
            runs.append((name, content, p, backup[0] if backup else BACKUP))

    def one(run):
        name, content, program, backup = run
        label = "%s, %s" % (name, program)
        if program in ("ON", "OFF"):
            problems, outcome = check_onoff(build, program, content, backup, work, label)
        elif program == "fix":
            problems, outcome = check_fix_data(build, content, backup, work, label)
        else:
            problems, outcome = check_new_data(build, content, work, label)
        return label, problems, outcome

    tally = F.Tally("hostile files (seed %d)" % seed)
    with F.scratch_folder("hours-hostile-") as work:
        tally.add_all(F.parallel(one, runs))
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())
