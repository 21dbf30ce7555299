#!/usr/bin/env python3
"""The hours per day on a fleet: what the rule groups cost a real Prometheus.

Makes a fleet of computers (HOURS_FLEET_MACHINES, 1000 by default) with a
history of HOURS_FLEET_DAYS days (33 by default: the 31 days that the hours
per day look back, the day before them, and one more) up to a few minutes
ago: four in ten run day and night, the others on weekdays in office hours,
one in six of these away for a holiday of 5 to 20 days. Their hours so far,
as the rules record them (every 15 s while a computer is up, and the last
value of each hour), are written as OpenMetrics and made into a scratch
TSDB by `promtool tsdb create-blocks-from openmetrics`. A stand-in for the
computers' node_exporters on 127.0.0.1 serves what each one up now writes
(onoff_worked_seconds, onoff_session_seconds and the rest), with the
instance in the text (honor_labels).

Then a scratch Prometheus on 127.0.0.1 (its own storage folder and a free
port, scraping every 15 s, the default evaluation interval 15 s) runs
twice on that TSDB:

  before  the rules with the hours per day in the 15 s group, read from 31
          days of 15 s samples at every evaluation;
  after   packaging/prometheus/hours.rules.yml as shipped.

For each it reports every group's evaluation time (the rules API, which
prometheus_rule_group_last_duration_seconds also gives) over several
evaluations, the missed iterations, and the samples that each per-day
expression reads (the query API's statistics, stats=all). Last, the old and
the new expression are evaluated at the same moments: their figures must
agree for every computer, but for those last seen 24 to 25 hours before,
where the old one gives none and the new one 0.

Run it by hand (some 10 minutes and 12 GB of scratch space for 1000
computers; it needs promtool and prometheus, of the package prometheus):

    python3 tests/metrics_fleet.py
    cmake --preset default -DHOURS_FLEET_TEST=ON && ctest --preset default -L fleet

HOURS_FLEET_WORK=DIR keeps the scratch files in DIR (made if missing, left
there, its TSDB made afresh at each run); otherwise they go in a temporary folder under the system's and are
removed. Exits 77 (skipped) when Prometheus is not installed.
"""

import calendar
import http.server
import json
import multiprocessing
import os
import random
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

import yaml

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RULES = os.path.join(SOURCE, 'packaging', 'prometheus', 'hours.rules.yml')
MACHINES = int(os.environ.get('HOURS_FLEET_MACHINES', '1000'))
DAYS = int(os.environ.get('HOURS_FLEET_DAYS', '33'))
STEP = 15                      # the scrape and evaluation interval, seconds
HOUR_PHASE = 1234              # where in the hour the backfilled hourly values lie
LABELS = 'job="node",path="/var/lib/hours/"'
SO_FAR = 'instance_path:onoff_seconds_so_far:sum'
HOURLY = 'instance_path:onoff_seconds_so_far:last1h'

# The hours per day as they were: both ends from the 15 s recording.
OLD_PER_DAY = ('(last_over_time(instance_path:onoff_seconds_so_far:sum[1d])'
               ' - last_over_time(instance_path:onoff_seconds_so_far:sum[31d] offset 1d)) / 3600')


def name(index):
    return f'pc-{index:04d}'


def sessions(index, start, end):
    """The computer's sessions [on, off) that meet [start, end), in order,
    and its hours so far (seconds) before the first of them."""
    rng = random.Random(index)
    worked = rng.randrange(100, 15000) * 3600
    if rng.random() < 0.4:
        return worked, [(start - 3 * 86400, end + 86400)]
    holiday = None
    if rng.random() < 1 / 6:
        first = start + rng.randrange(2 * 86400, (DAYS - 3) * 86400)
        holiday = (first, first + rng.randrange(5, 21) * 86400)
    offset = rng.randrange(-2, 4) * 3600            # its time zone
    result = []
    day = (start - offset) // 86400 * 86400 + offset
    while day < end + 86400:
        weekday = (day - offset) // 86400 % 7         # 1970-01-01 was a Thursday
        on = day + rng.randrange(7 * 3600 + 1800, 9 * 3600, 60)
        off = day + rng.randrange(16 * 3600, 18 * 3600 + 1800, 60)
        if weekday not in (2, 3) and not (holiday and holiday[0] <= on < holiday[1]):
            result.append((on, off))
        day += 86400
    return worked, result


def values(index, start, end):
    """The 15 s values of the hours so far, (timestamp, seconds), while the
    computer is up, from start to end."""
    worked, spans = sessions(index, start, end)
    for on, off in spans:
        first = max(on, start)
        first += -first % STEP
        for t in range(first, min(off, end) + 1, STEP):
            yield t, worked + t - on
        worked += off - on


def write_chunk(job):
    """One worker's machines: the 15 s values and the hourly ones, in two files."""
    first, last, start, end, folder = job
    raw_name = os.path.join(folder, f'raw.{first:05d}')
    hourly_name = os.path.join(folder, f'hourly.{first:05d}')
    count = 0
    with open(raw_name, 'w') as raw, open(hourly_name, 'w') as hourly:
        for index in range(first, last):
            series = f'{{instance="{name(index)}",{LABELS}}}'
            prefix = SO_FAR + series + ' '
            lines = []
            hour = start - start % 3600 + HOUR_PHASE
            latest = None
            hours = []
            for t, v in values(index, start, end):
                while t > hour:
                    if latest is not None and latest[0] >= hour - 3600:
                        hours.append((hour, latest[1]))
                    hour += 3600
                latest = (t, v)
                lines.append(f'{prefix}{v} {t}\n')
                if len(lines) >= 100000:
                    raw.write(''.join(lines))
                    count += len(lines)
                    lines = []
            while latest is not None and hour <= end:
                if latest[0] >= hour - 3600:
                    hours.append((hour, latest[1]))
                hour += 3600
            raw.write(''.join(lines))
            count += len(lines)
            hourly.write(''.join(f'{HOURLY}{series} {v} {t}\n' for t, v in hours))
    return raw_name, hourly_name, count


def make_fleet(folder, start, end):
    """The OpenMetrics text of the fleet's history; returns its file and the sample count."""
    workers = max(1, min(os.cpu_count() or 1, 16))
    per = -(-MACHINES // (workers * 4))
    jobs = [(i, min(i + per, MACHINES), start, end, folder) for i in range(0, MACHINES, per)]
    with multiprocessing.Pool(workers) as pool:
        chunks = pool.map(write_chunk, jobs)
    text = os.path.join(folder, 'fleet.om')
    with open(text, 'wb') as out:
        for family, part in ((SO_FAR, 0), (HOURLY, 1)):
            out.write(f'# TYPE {family} gauge\n'.encode())
            for chunk in chunks:
                with open(chunk[part], 'rb') as f:
                    shutil.copyfileobj(f, out, 1 << 24)
                os.unlink(chunk[part])
        out.write(b'# EOF\n')
    return text, sum(c[2] for c in chunks)


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


class StandIn(http.server.BaseHTTPRequestHandler):
    """What every computer that is up now writes, each with its instance."""
    spans = {}

    def do_GET(self):
        now = int(time.time())
        lines = []
        for index, spans in self.spans.items():
            for on, off, worked in spans:
                if on <= now < off:
                    series = f'{{instance="{name(index)}",{LABELS}}}'
                    lines += [f'onoff_record_valid{series} 1', f'onoff_running{series} 1',
                              f'onoff_worked_seconds{series} {worked}',
                              f'onoff_session_seconds{series} {now - on}',
                              f'onoff_stamp_timestamp_seconds{series} {on}',
                              f'onoff_clock_behind_stamp{series} 0']
                    break
        body = ('\n'.join(lines) + '\n').encode()
        self.send_response(200)
        self.send_header('Content-Type', 'text/plain; version=0.0.4')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def api(port, path, **params):
    url = f'http://127.0.0.1:{port}{path}'
    if params:
        url += '?' + urllib.parse.urlencode(params)
    with urllib.request.urlopen(url, timeout=600) as answer:
        return json.load(answer)


def query(port, expr, at, stats=False):
    params = {'query': expr, 'time': f'{at:.3f}'}
    if stats:
        params['stats'] = 'all'
    answer = api(port, '/api/v1/query', **params)
    assert answer['status'] == 'success', answer
    return answer['data']


class Prometheus:
    """A scratch server on the TSDB, with a rules file; ended by its pid."""

    def __init__(self, work, tsdb, rules, target, label):
        self.port = free_port()
        config = os.path.join(work, f'prometheus.{label}.yml')
        with open(config, 'w') as f:
            yaml.safe_dump({
                'global': {'scrape_interval': f'{STEP}s', 'evaluation_interval': f'{STEP}s'},
                'rule_files': [rules],
                'scrape_configs': [{'job_name': 'node', 'honor_labels': True,
                                    'static_configs': [{'targets': [target]}]}],
            }, f)
        self.log = open(os.path.join(work, f'prometheus.{label}.log'), 'w')
        self.process = subprocess.Popen(
            ['prometheus', f'--config.file={config}', f'--storage.tsdb.path={tsdb}',
             '--storage.tsdb.retention.time=100d', f'--web.listen-address=127.0.0.1:{self.port}'],
            stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.time() + 600
        while True:
            try:
                with urllib.request.urlopen(f'http://127.0.0.1:{self.port}/-/ready', timeout=5) as r:
                    if r.status == 200:
                        break
            except OSError:
                pass
            if self.process.poll() is not None or time.time() > deadline:
                raise SystemExit(f'FAIL: Prometheus ({label}) did not start; see {self.log.name}')
            time.sleep(0.5)

    def end(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(120)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()

    def evaluations(self, wanted):
        """Waits until each group named in WANTED (name: count) has evaluated
        that often; returns every group's evaluation times, seconds, and the
        moments of the last evaluation of each."""
        seen, times, last = {}, {}, {}
        deadline = time.time() + 900
        while any(len(times.get(g, [])) < n for g, n in wanted.items()):
            if time.time() > deadline or self.process.poll() is not None:
                raise SystemExit(f'FAIL: the groups did not evaluate {wanted}: {times}')
            for group in api(self.port, '/api/v1/rules')['data']['groups']:
                stamp = group['lastEvaluation']
                if stamp.startswith('0001-') or seen.get(group['name']) == stamp:
                    continue
                seen[group['name']] = stamp
                times.setdefault(group['name'], []).append(group['evaluationTime'])
                last[group['name']] = (stamp, {r['name']: r['evaluationTime'] for r in group['rules']})
            time.sleep(1)
        return times, last

    def metric(self, name):
        with urllib.request.urlopen(f'http://127.0.0.1:{self.port}/metrics', timeout=30) as r:
            return [line for line in r.read().decode().splitlines() if line.startswith(name)]


def parse_time(stamp):
    """RFC 3339 with nanoseconds, as the rules API gives it, to seconds."""
    date, _, rest = stamp.partition('T')
    for sign in ('Z', '+', '-'):
        if sign in rest:
            clock, _, zone = rest.partition(sign)
            break
    zone_seconds = 0
    if zone and sign != 'Z':
        hours, minutes = zone.split(':')
        zone_seconds = (int(hours) * 3600 + int(minutes) * 60) * (1 if sign == '+' else -1)
    whole, _, fraction = clock.partition('.')
    t = calendar.timegm(time.strptime(f'{date} {whole}', '%Y-%m-%d %H:%M:%S')) - zone_seconds
    return t + float('0.' + (fraction or '0'))


def summary(values):
    values = sorted(values)
    return (f'median {statistics.median(values):.3f} s, min {values[0]:.3f} s, '
            f'max {values[-1]:.3f} s over {len(values)} evaluations')


def read_samples(port, expr, at):
    data = query(port, expr, at, stats=True)
    stats = data.get('stats', {})
    return (stats.get('samples', {}).get('totalQueryableSamples'),
            stats.get('timings', {}).get('evalTotalTime'), data['result'])


def main():
    for program in ('promtool', 'prometheus'):
        if not shutil.which(program):
            print(f'SKIP: {program} is not installed (prometheus)')
            return 77
    keep = os.environ.get('HOURS_FLEET_WORK')
    work = keep or tempfile.mkdtemp(prefix='hours-fleet.')
    os.makedirs(work, exist_ok=True)
    servers = []
    try:
        return measure(work, servers)
    finally:
        for server in reversed(servers):
            server.end()
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


def measure(work, servers):
    started = time.time()
    end = int(started) - int(started) % STEP
    start = end - DAYS * 86400
    before = time.time()
    text, count = make_fleet(work, start, end)
    size = os.path.getsize(text)
    print(f'fleet: {MACHINES} computers, {DAYS} days, {count} samples of 15 s '
          f'({count / MACHINES:.0f} a computer), {size / 2**30:.1f} GiB of OpenMetrics, '
          f'{time.time() - before:.0f} s')

    tsdb = os.path.join(work, 'tsdb')
    shutil.rmtree(tsdb, ignore_errors=True)      # a kept folder's earlier run
    before = time.time()
    # Blocks of up to 60.75 days: one pass over the text for each block.
    result = subprocess.run(['promtool', 'tsdb', 'create-blocks-from', 'openmetrics', '--quiet',
                             '--max-block-duration=1458h', text, tsdb], capture_output=True, text=True)
    if result.returncode != 0:
        print(result.stdout, result.stderr, file=sys.stderr)
        raise SystemExit('FAIL: promtool tsdb create-blocks-from openmetrics')
    os.unlink(text)
    print(f'backfill: {time.time() - before:.0f} s')

    # The stand-in's sessions from the end of the history on, each with the hours before it.
    spans = {}
    for index in range(MACHINES):
        worked, history = sessions(index, start, end)
        spans[index] = []
        for on, off in history:
            if off > end:
                spans[index].append((on, off, worked))
            worked += off - on
    StandIn.spans = spans
    stand_in = http.server.ThreadingHTTPServer(('127.0.0.1', free_port()), StandIn)
    threading.Thread(target=stand_in.serve_forever, daemon=True).start()
    target = f'127.0.0.1:{stand_in.server_address[1]}'
    up = sum(1 for s in spans.values() if any(on <= time.time() < off for on, off, _ in s))
    print(f'stand-in exporter on {target}: {up} computers up now')

    with open(RULES) as f:
        shipped = yaml.safe_load(f)
    old = {'groups': [g for g in shipped['groups'] if g['name'] == 'hours']}
    old['groups'][0]['rules'] += [
        {'record': 'instance_path:onoff_hours:last1d', 'expr': OLD_PER_DAY},
        {'record': 'job:onoff_hours:sum_last1d',
         'expr': 'sum without (instance, path) (instance_path:onoff_hours:last1d)'}]
    old_rules = os.path.join(work, 'before.rules.yml')
    with open(old_rules, 'w') as f:
        yaml.safe_dump(old, f, sort_keys=False)

    failures = 0
    figures = {}
    # --- before -------------------------------------------------------------
    server = Prometheus(work, tsdb, old_rules, target, 'before')
    servers.append(server)
    times, last = server.evaluations({'hours': 6})
    at = parse_time(last['hours'][0])
    samples, seconds, _ = read_samples(server.port, OLD_PER_DAY, at)
    figures['before'] = {
        'hours group': summary(times['hours']),
        'the per-day rule in it': f"{last['hours'][1]['instance_path:onoff_hours:last1d']:.3f} s at the last evaluation",
        'prometheus_rule_group_last_duration_seconds': ' '.join(
            server.metric('prometheus_rule_group_last_duration_seconds{')),
        'samples read by the per-day expression': f'{samples} ({seconds:.3f} s as a query)',
        'missed iterations': ' '.join(server.metric('prometheus_rule_group_iterations_missed_total{')),
    }
    server.end()
    servers.remove(server)

    # --- after --------------------------------------------------------------
    server = Prometheus(work, tsdb, RULES, target, 'after')
    servers.append(server)
    times, last = server.evaluations({'hours': 6, 'hours_per_day': 3})
    at = parse_time(last['hours_per_day'][0])
    new_expr = next(r['expr'] for g in shipped['groups'] if g['name'] == 'hours_per_day'
                    for r in g['rules'] if r['record'] == 'instance_path:onoff_hours:last1d')
    hourly_expr = next(r['expr'] for g in shipped['groups'] if g['name'] == 'hours_hourly'
                       for r in g['rules'])
    samples, seconds, new = read_samples(server.port, new_expr, at)
    hourly_samples, hourly_seconds, _ = read_samples(server.port, hourly_expr, at)
    old_samples, old_seconds, old = read_samples(server.port, OLD_PER_DAY, at)
    figures['after'] = {
        'hours group': summary(times['hours']),
        'hours_per_day group': summary(times['hours_per_day']),
        'the per-day rule in it': f"{last['hours_per_day'][1]['instance_path:onoff_hours:last1d']:.3f} s at the last evaluation",
        'prometheus_rule_group_last_duration_seconds': ' '.join(
            server.metric('prometheus_rule_group_last_duration_seconds{')),
        'hours_hourly group': (summary(times['hours_hourly']) if 'hours_hourly' in times else
                               f'not yet evaluated (once an hour); its expression as a query: '
                               f'{hourly_seconds:.3f} s, {hourly_samples} samples'),
        'samples read by the per-day expression': f'{samples} ({seconds:.3f} s as a query)',
        'the old expression at the same moment': f'{old_samples} samples ({old_seconds:.3f} s as a query)',
        'missed iterations': ' '.join(server.metric('prometheus_rule_group_iterations_missed_total{')),
    }

    # --- the same figures ---------------------------------------------------
    # At the last evaluation and at moments of the last week, none on an
    # hour's phase: weekdays, nights, a weekend, holidays.
    moments = [at] + [end - k * 50400 - 433 for k in range(1, 13)]
    compared = edge = 0
    failed_before = failures
    for moment in moments:
        new = query(server.port, new_expr, moment)['result']
        old = query(server.port, OLD_PER_DAY, moment)['result']
        new_figures = {r['metric']['instance']: float(r['value'][1]) for r in new}
        old_figures = {r['metric']['instance']: float(r['value'][1]) for r in old}
        differ = {i: (old_figures.get(i), new_figures.get(i)) for i in set(new_figures) | set(old_figures)
                  if (i not in old_figures and new_figures[i] != 0) or
                  (i in old_figures and (i not in new_figures or abs(new_figures[i] - old_figures[i]) > 1e-9))}
        if differ:
            failures += 1
            print(f'FAIL: at {time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(moment))} the old and the new '
                  f'hours per day differ for {len(differ)} computers: {sorted(differ.items())[:10]}',
                  file=sys.stderr)
        compared += len(old_figures)
        edge += sum(1 for i in new_figures if i not in old_figures)
    if failures == failed_before:
        print(f'ok: the old and the new hours per day agree at {len(moments)} moments, {compared} figures '
              f'({edge} more with 0 from the new, for computers last seen 24 to 25 hours before)')

    for run, lines in figures.items():
        print(f'{run}:')
        for what, value in lines.items():
            print(f'  {what}: {value}')
    print(f'whole run: {time.time() - started:.0f} s')
    if failures:
        print(f'{failures} check(s) failed')
        return 1
    print('fleet measurement passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
