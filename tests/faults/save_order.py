#!/usr/bin/env python3
"""The order of a save's system calls, as strace sees them, for every
operation that writes the pair: onoff OFF and ON, fix_data's rewrite,
new_data over a pair and into an empty folder, and the mends of a load
(a cut save's HOURS.NEW completed, a lost HOURS.DAT put back). In the pair's
folder:

  - the new record is written into HOURS.NEW and synced before anything of
    the pair changes (before the first erase, link or rename);
  - a written file is synced before it is closed;
  - the folder is synced after every create (at the written file's close),
    erase, link and rename, before the next of these and before the run ends;
  - no rename replaces HOURS.BAK, and HOURS.NEW is never left.

A folder sync left out would pass every other test on a disk that never
loses its power; here it fails.

Usage: save_order.py BUILD_DIR
"""

import os
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faultlib as F  # noqa: E402

CLOCK_ON = "2026-01-05 08:00:00"
RUNNING = F.record("a", 6, 0, 0, 5, 1, 2026, 10)
STOPPED = F.record("l", 5, 0, 0, 5, 1, 2026, 9)
TRACE = ["-f", "-y", "-e", "trace=openat,unlinkat,linkat,renameat,renameat2,fsync,fdatasync,write,close,exit_group"]
CALL = re.compile(r'^\d+\s+(\w+)\((.*)\)\s+=\s+(-?\d+)')


def steps(trace, folder):
    """The calls on the folder and its files: (call, fd path, args, result)."""
    out = []
    for line in trace.splitlines():
        m = CALL.match(line)
        if not m:
            if "exit_group" in line:
                out.append(("exit_group", "", "", 0))
            continue
        call, args, result = m.group(1), m.group(2), int(m.group(3))
        if folder not in args and call != "exit_group":
            continue
        fd = re.match(r'(\d+)<([^>]*)>', args)
        out.append((call, fd.group(2) if fd else "", args, result))
    return out


def check(name, trace, folder):
    """The failures of the order rules in one run's trace."""
    failures = []
    new = folder + "/HOURS.NEW"
    pending = None      # a change of the folder's names not yet synced
    written = set()     # files written and not yet synced
    created = set()     # files created by the run, their names not yet synced
    new_synced = True   # a HOURS.NEW there before the run is on the disk
    changed = False     # a name of the pair changed
    for call, path, args, result in steps(trace, folder):
        if result < 0:
            continue
        if call == "openat" and "O_CREAT" in args and '"HOURS.LCK"' not in args:
            leaf = re.search(r'"(HOURS\.\w+)"', args)
            if leaf:
                created.add(folder + "/" + leaf.group(1))
                if leaf.group(1) == "HOURS.NEW":
                    new_synced = False
        elif call == "write" and path.startswith(folder + "/"):
            written.add(path)
        elif call in ("fsync", "fdatasync"):
            if path == folder:
                pending = None
            else:
                written.discard(path)
                if path == new:
                    new_synced = True
        elif call == "close" and path in written:
            failures.append("%s: %s closed before it was synced" % (name, os.path.basename(path)))
            written.discard(path)
        elif call == "close" and path in created:
            created.discard(path)
            pending = pending or "the create of " + os.path.basename(path)
        elif call in ("unlinkat", "linkat", "renameat", "renameat2"):
            if pending:
                failures.append("%s: %s not synced before the %s" % (name, pending, call))
            touches_pair = '"HOURS.DAT"' in args or '"HOURS.BAK"' in args
            # The first change of the pair's own names comes with the new
            # record on the disk (an unfinished HOURS.NEW's erase aside).
            if touches_pair and not new_synced and not ('"HOURS.NEW"' in args and call == "unlinkat"):
                failures.append("%s: the pair changed (%s) before HOURS.NEW was synced" % (name, call))
            # HOURS.DAT becomes HOURS.BAK only where no HOURS.BAK is (new_data
            # alone puts its HOURS.NEW over the old HOURS.BAK, on purpose).
            if call.startswith("rename") and '"HOURS.DAT"' in args.split(",")[1] and '"HOURS.BAK"' in args \
                    and "RENAME_NOREPLACE" not in args:
                failures.append("%s: a rename that may replace HOURS.BAK: %s" % (name, args))
            changed = changed or touches_pair
            pending = "the %s" % call
        elif call == "exit_group":
            if pending:
                failures.append("%s: %s not synced before the run ended" % (name, pending))
            pending = None
    return failures


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = F.Build(sys.argv[1])
    failures = []
    runs = 0
    with F.scratch_folder("save-order-") as work:
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)
        os.environ["XDG_RUNTIME_DIR"] = runtime
        cases = [
            ("onoff OFF", RUNNING, STOPPED, None, [build.onoff, "OFF"], b""),
            ("onoff ON", STOPPED, RUNNING, None, [build.onoff, "ON"], b""),
            ("fix_data's rewrite", RUNNING, STOPPED, None, [build.fix_data], (build.access + "\r" * 8 + "\r").encode()),
            ("new_data over a pair", RUNNING, STOPPED, None, [build.new_data], b"Y"),
            ("new_data into an empty folder", None, None, None, [build.new_data], b"Y"),
            ("a load completing a cut save", RUNNING, STOPPED, STOPPED, [build.onoff, "ON"], b""),
            ("a load putting back HOURS.DAT", None, RUNNING, None, [build.onoff, "ON"], b""),
        ]
        for name, dat, bak, new, argv, keys in cases:
            folder = F.scratch_in(work, name)
            if dat is not None or bak is not None:
                F.write_pair(folder, dat, bak)
            if new is not None:
                with open(os.path.join(folder, "HOURS.NEW"), "wb") as f:
                    f.write(new)
            result = F.run_program(argv + [folder + "/"], cwd=work, stdin=keys, strace=TRACE, clock=CLOCK_ON)
            runs += 1
            if result.code != 0:
                failures.append("%s: exit %s: %r" % (name, result.code, result.stdout[-200:]))
            failures += check(name, result.trace, os.path.realpath(folder))
            if os.path.exists(os.path.join(folder, "HOURS.NEW")):
                failures.append("%s: a HOURS.NEW was left" % name)
    for failure in failures:
        print("FAIL " + failure)
    print("save order: %d runs, %d failed checks" % (runs, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
