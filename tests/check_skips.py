#!/usr/bin/env python3
"""A test that skipped in CI is a failure, unless this machine's reason for
it is listed in tests/allowed_skips.txt: reads the JUnit file that
`ctest --output-junit` wrote and names every skip that is not allowed.

Usage: check_skips.py JUNIT_FILE [JUNIT_FILE...]
"""

import fnmatch
import os
import sys
import xml.etree.ElementTree as ET

ALLOWED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "allowed_skips.txt")


def allowed():
    """The test names (shell patterns) that may be skipped, from the list."""
    names = []
    for line in open(ALLOWED, encoding="utf-8"):
        line = line.split("#", 1)[0].strip()
        if line:
            names.append(line.split()[0])
    return names


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    patterns = allowed()
    bad = []
    skipped = 0
    for path in sys.argv[1:]:
        for case in ET.parse(path).getroot().iter("testcase"):
            if case.get("status") != "notrun" and case.find("skipped") is None:
                continue
            skipped += 1
            name = case.get("name")
            if not any(fnmatch.fnmatchcase(name, p) for p in patterns):
                text = "".join(case.find("system-out").itertext()) if case.find("system-out") is not None else ""
                reason = next((l for l in text.splitlines() if "SKIP" in l), "no reason printed")
                bad.append("%s (%s)" % (name, reason.strip()))
    for name in bad:
        print("check_skips: skipped, and no reason of this machine allows it: " + name)
    print("check_skips: %d skipped, %d not allowed" % (skipped, len(bad)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
