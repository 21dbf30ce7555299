# The events that wine's eventlog channel shows, compared with the texts
# expected: service_lib.sh's expect_events.
#
#   wine_events.py LOG SEEN TYPE ID TEXT [TYPE ID TEXT]...
#
# LOG holds wine's messages; SEEN events of it were looked at before. The
# events after them must be the ones given, in order: TYPE Information,
# Warning or Error (wine's trace, warn and err), ID the event's ID, TEXT
# the whole text, or its beginning and "...", its lines ended by LF or
# CR LF (the service writes CR LF). Wine cuts a long text after some 200
# characters ("..." after the closing quote): it is compared as far as it
# is shown.
#
# Wine shows a call of ReportEventW twice: its stub's line on the advapi
# channel (fixme) with the type, the category and the ID, then the text on
# the eventlog channel, both from the calling thread, whose number starts
# each line; the lines of other processes may come between them.
# Prints the number of events seen now; on a difference, what differs.
import re
import sys
import time

log, seen, given = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
wanted = list(zip(given[0::3], given[1::3], given[2::3]))
levels = {"trace": "Information", "warn": "Warning", "err": "Error"}
shown_event = re.compile(r'^([0-9a-f]+):(trace|warn|err):eventlog:ReportEventW L"(.*)$')
shown_call = re.compile(r'^([0-9a-f]+):fixme:advapi:ReportEventW \([0-9A-Fa-f]+,0x([0-9a-f]+),0x([0-9a-f]+),0x([0-9a-f]+),')


def as_shown(text):
    """A text as wine's debug strings write it."""
    return text.replace("\\", "\\\\").replace('"', '\\"').replace("\r", "\\r").replace("\n", "\\n")


def events():
    found = []
    ids = {}  # the last call's ID, by thread
    with open(log, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            m = shown_call.search(line)
            if m:
                ids[m.group(1)] = str(int(m.group(4), 16))
                continue
            m = shown_event.search(line)
            if m:
                found.append((levels[m.group(2)], ids.pop(m.group(1), "?"), m.group(3)))
    return found[seen:]


# The service writes an event as a run ends, which may be a moment after
# the state that the caller waited for.
for _ in range(50):
    new = events()
    if len(new) >= len(wanted):
        break
    time.sleep(0.1)
problems = []
if len(new) != len(wanted):
    problems.append("%d new events, not %d" % (len(new), len(wanted)))
for (level, id, shown), (wanted_level, wanted_id, text) in zip(new, wanted):
    text = text.replace("\r\n", "\n").replace("\n", "\r\n")  # lines given with LF alone
    beginning = text.endswith("...")
    expected = as_shown(text[:-3] if beginning else text)
    cut = shown.endswith('"...')
    body = shown[:-4] if cut else shown[:-1]
    if cut:
        same = expected.startswith(body) or (beginning and body.startswith(expected))
    else:
        same = body.startswith(expected) if beginning else body == expected
    if level != wanted_level or id != wanted_id or not same:
        problems.append('%s %s L"%s, expected %s %s L"%s"' % (level, id, shown, wanted_level, wanted_id, expected))
if problems:
    print("\n".join(problems + ["the events since the last look:"] + ["  %s %s L\"%s" % e for e in new]))
    sys.exit(1)
print(seen + len(new))
