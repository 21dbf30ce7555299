#!/bin/bash
# The start of the real programs beside /bin/true, from the build folder
# given as $1: onoff ON on a running record (it reads the pair, reports and
# saves nothing) and show_data, each run in turn with /bin/true, PAIRS times
# ($2, 2000 unless given). A pair's figure is the program's wall time over
# /bin/true's; the median of the pairs must be at most 1.5 (a C program's
# start), or the script ends with 1. A figure, not a CTest test: a loaded
# machine moves it.
#
# Then ten years of a log of switches (HOURS.LOG, some 15,000 lines: a
# morning session a day that ends in a sleep, an afternoon one from the
# wake; now and then a missed switch-off, a new year's edit): show_data
# beside /bin/true with it beside the pair (the record's text names the
# log), and show_data --history over it, the last two weeks and the whole
# ten years as JSON, whose median wall time must be within 50 ms.
#
# The whole script runs in one user namespace (unshare -rm, where setting the
# clock fails) with a /dev/shm of its own, and every run, /bin/true's too,
# has the same environment: faketime's library preloaded with a frozen clock
# a day after the record's stamp, so no run reaches the clock check. The runs
# are started directly (posix_spawn from one Python process), standard input,
# output and error on /dev/null.
set -euo pipefail

build=$(cd "${1:?usage: speed_floor.sh BUILD_DIR [PAIRS]}" && pwd)
pairs=${2:-2000}
if [ "${HOURS_SPEED_NAMESPACE:-}" != 1 ]; then
  HOURS_SPEED_NAMESPACE=1 exec unshare -rm bash "$0" "$build" "$pairs"
fi
mount -t tmpfs -o size=1m hours-shm /dev/shm

faketime_lib=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -f "$faketime_lib" ] || { echo "FAIL: faketime's library is not installed (faketime)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Running since 8:00 on 1-4-2026 with 1234 hours; the clock stands at 1-5-2026 8:00.
python3 -c 'import struct, sys
record = struct.pack("<BB6h", 1, ord("a"), 8, 0, 0, 4, 1, 2026) + bytes.fromhex("8b000000401a")
for name in ("HOURS.DAT", "HOURS.BAK"):
    open(sys.argv[1] + "/" + name, "wb").write(record)' "$work"

# The ten years, to 2025-12-31; the pair shut off then with the log's total.
mkdir "$work/ten"
python3 - "$work/ten/" <<'EOF'
import calendar, datetime, math, random, struct, sys
random.seed(1)
folder = sys.argv[1]
total, lines = 0.0, ['utc,offset,event,seconds,total_hours']
def line(utc, event, seconds):
    moment = datetime.datetime.fromtimestamp(utc, datetime.timezone.utc).strftime('%Y-%m-%dT%H:%M:%SZ')
    lines.append('%s,+01:00,%s,%d,%.4f' % (moment, event, seconds, total))
start = datetime.date(2016, 1, 1)
for n in range(3653):
    day = start + datetime.timedelta(days=n)
    on = calendar.timegm(day.timetuple()) + 7 * 3600 + random.randrange(3600)
    sleep = on + 3 * 3600 + random.randrange(3600)
    wake = sleep + 1800 + random.randrange(1800)
    off = wake + 4 * 3600 + random.randrange(7200)
    line(on, 'on', 0)
    total += (sleep - on) / 3600
    line(sleep, 'sleep', sleep - on)
    line(wake, 'wake', 0)
    total += (off - wake) / 3600
    line(off, 'missed-off' if n % 40 == 17 else 'off', off - wake)
    if day.month == 1 and day.day == 2:
        total += 1
        line(off + 60, 'edit', 3600)
open(folder + 'HOURS.LOG', 'w').write('\n'.join(lines) + '\n')
# The total as a Real6: the exponent's byte (bias 129), then 39 bits of the
# fraction and the sign, little-endian.
exponent = math.floor(math.log2(total))
fraction = round((total / 2 ** exponent - 1) * 2 ** 39)
record = struct.pack('<BB6h', 1, ord('l'), 17, 21, 0, 31, 12, 2025) + bytes([exponent + 129]) + fraction.to_bytes(5, 'little')
for name in ('HOURS.DAT', 'HOURS.BAK'):
    open(folder + name, 'wb').write(record)
EOF
echo "ten years of HOURS.LOG: $(wc -l <"$work/ten/HOURS.LOG") lines, $(wc -c <"$work/ten/HOURS.LOG") bytes"

python3 - "$faketime_lib" "$pairs" "$build/onoff/onoff" "$build/show_data/show_data" "$work/" "$work/ten/" <<'EOF'
import os, statistics, sys, time

library, pairs, onoff, show_data, data, ten = sys.argv[1], int(sys.argv[2]), *sys.argv[3:]
env = dict(os.environ, LD_PRELOAD=library, FAKETIME='2026-01-05 08:00:00', FAKETIME_DONT_FAKE_MONOTONIC='1')
null = os.open('/dev/null', os.O_RDWR)
to_null = [(os.POSIX_SPAWN_DUP2, null, fd) for fd in (0, 1, 2)]

def wall(argv):
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=to_null)
    _, status = os.waitpid(pid, 0)
    took = time.perf_counter_ns() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f'FAIL: {" ".join(argv)} ended with {code}')
    return took

true = ['/bin/true']
failed = False
for name, argv in (('onoff ON', [onoff, 'ON', data]), ('show_data', [show_data, data]),
                   ('show_data, ten years of HOURS.LOG beside', [show_data, ten])):
    for _ in range(100):  # the caches warm
        wall(true), wall(argv)
    ratios, own, base = [], [], []
    for i in range(pairs):
        # Each order half the time, so that neither gains from coming second.
        if i % 2:
            b, p = wall(true), wall(argv)
        else:
            p, b = wall(argv), wall(true)
        ratios.append(p / b)
        own.append(p)
        base.append(b)
    ratio = statistics.median(ratios)
    verdict = 'ok' if ratio <= 1.5 else 'FAIL'
    failed |= ratio > 1.5
    print(f'{verdict}: {name}: {ratio:.2f}x /bin/true (median of {pairs} pairs; '
          f'{statistics.median(own) / 1000:.0f} us against {statistics.median(base) / 1000:.0f} us)')

# The history over the ten years: a figure of its own, in milliseconds.
for name, argv in (('show_data --history', [show_data, '--history', ten]),
                   ('show_data --history --json, the ten years',
                    [show_data, '--history', '--json', '--since', '2016-01-01', ten])):
    took = sorted(wall(argv) for _ in range(200))
    ms = statistics.median(took) / 1e6
    verdict = 'ok' if ms <= 50 else 'FAIL'
    failed |= ms > 50
    print(f'{verdict}: {name}: {ms:.1f} ms over ten years of HOURS.LOG (median of 200 runs; the longest {took[-1] / 1e6:.1f} ms)')
sys.exit(1 if failed else 0)
EOF
