#!/bin/bash
# The hours as metrics, through the real node_exporter: the command of the
# installed hours-metrics.service (with its folders moved into a scratch
# folder) writes the metrics file as the textfile collector wants it, and
# node_exporter, started with only that collector on 127.0.0.1, serves the
# hours metrics with no textfile scrape error, for a running, a shut-off and
# a damaged record. Then a real Prometheus server (on 127.0.0.1, with a
# storage folder of its own and the shipped rules) scrapes that
# node_exporter, and its query API gives the worked time of the pair and the
# rules' hours so far.
#
# Apart from those, a second node_exporter serves a hand-written file with
# series that show_data does not write yet (a missing record with its
# reason, an unrecorded switch-off, a mended pair): the same Prometheus
# fires the alerts on them, with their texts, and takes an empty reason for
# no label.
#
# Skipped (77) when node_exporter or Prometheus is not installed: the
# packages prometheus-node-exporter and prometheus.
#
# Every run of a built program is under `unshare -r` with the clock frozen by
# faketime's library (preloaded directly) in a private /dev/shm.
set -euo pipefail

build=$(cd "${1:?usage: metrics_test.sh BUILD_DIR}" && pwd)
exporter=$(command -v prometheus-node-exporter || true)
[ -n "$exporter" ] || { echo "SKIP: node_exporter is not installed (prometheus-node-exporter)"; exit 77; }
prometheus=$(command -v prometheus || true)
[ -n "$prometheus" ] || { echo "SKIP: the Prometheus server is not installed (prometheus)"; exit 77; }
faketime_lib=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -f "$faketime_lib" ] || { echo "FAIL: faketime's library is not installed" >&2; exit 1; }

work=$(mktemp -d)
exporter_pid=""
prometheus_pid=""
# Each server this test started is ended by its own pid, and waited for.
end_server() {  # PID
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
hand_exporter_pid=""
cleanup() {
  end_server "$prometheus_pid"
  end_server "$hand_exporter_pid"
  end_server "$exporter_pid"
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

data="$work/hours/"
textfiles="$work/textfile"
mkdir -p "$data" "$textfiles"

# The service's command, as installed for this build, with its folders and
# program moved here.
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; exit 1; }
unit="$prefix/lib/systemd/system/hours-metrics.service"
command=$(sed -n 's/^ExecStart=\/bin\/sh -c //p' "$unit")
command=${command#\'}
command=${command%\'}
[ -n "$command" ] || { echo "FAIL: no ExecStart in $unit" >&2; exit 1; }
command=${command//\/var\/lib\/prometheus\/node-exporter/$textfiles}
command=${command//\/var\/lib\/hours\//$data}
command=${command//\$\$/\$}  # systemd's "$$" is the shell's "$"

run_in_namespace() {  # WHEN then a command for sh
  unshare -r -m sh -c 'mount -t tmpfs -o size=1m shm /dev/shm && exec "$@"' sh \
    env "LD_PRELOAD=$faketime_lib" "FAKETIME=$1" FAKETIME_DONT_FAKE_MONOTONIC=1 sh -c "$2"
}

# A record of 20 bytes: Status, the stamp, the total in six bytes.
record() {  # STATUS HOUR MINUTE DAY MONTH YEAR TOTAL_HEX
  python3 -c 'import struct, sys
s, h, mi, d, mo, y, t = sys.argv[1:]
sys.stdout.buffer.write(struct.pack("<BB6h", 1, ord(s), int(h), int(mi), 0, int(d), int(mo), int(y)) + bytes.fromhex(t))' "$@"
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
port=$(free_port)
"$exporter" --collector.disable-defaults --collector.textfile --collector.textfile.directory="$textfiles" \
  --web.listen-address="127.0.0.1:$port" >"$work/exporter.log" 2>&1 &
exporter_pid=$!
scrape() {
  python3 -c 'import sys, urllib.request
print(urllib.request.urlopen("http://127.0.0.1:%s/metrics" % sys.argv[1], timeout=5).read().decode())' "$port"
}
for ((i = 0; i < 100; i++)); do scrape >/dev/null 2>&1 && break; sleep 0.05; done
scrape >/dev/null || { cat "$work/exporter.log" >&2; echo "FAIL: node_exporter does not answer" >&2; exit 1; }

label="{path=\"$data\"}"
check_case() {  # WHAT WHEN RECORD_ARGS... -- expected lines
  local what=$1 when=$2
  shift 2
  local args=()
  while [ "$1" != "--" ]; do args+=("$1"); shift; done
  shift
  record "${args[@]}" >"${data}HOURS.DAT"
  run_in_namespace "$when" "$command" 2>"$work/stderr" || true
  [ -f "$textfiles/hours.prom" ] || { fail "$what: no hours.prom"; return; }
  [ ! -e "$textfiles/hours.prom.tmp" ] || fail "$what: the temporary file was left"
  local metrics
  metrics=$(scrape)
  grep -qx 'node_textfile_scrape_error 0' <<<"$metrics" || fail "$what: node_exporter reports a scrape error"
  local line ok=1
  for line in "$@"; do
    grep -qxF "$line" <<<"$metrics" || { fail "$what: no line '$line'"; ok=0; }
  done
  [ $ok = 1 ] && pass "$what: node_exporter serves the hours"
}

# Running since 8:00 on 1-5-2026 with 12.5 hours (84 00 00 00 00 48), read at 10:30.
check_case "running" '2026-01-05 10:30:00' a 8 0 5 1 2026 840000000048 -- \
  "onoff_record_valid$label 1" "onoff_running$label 1" "onoff_worked_seconds$label 45000" \
  "onoff_session_seconds$label 9000" "onoff_clock_behind_stamp$label 0" \
  "onoff_stamp_timestamp_seconds$label 1.7676e+09" \
  '# TYPE onoff_worked_seconds gauge'
# A text that cannot be written whole (a file-size limit below its size)
# never replaces the good file: the command fails, the file stays as it was.
good=$(cat "$textfiles/hours.prom")
if run_in_namespace '2026-01-05 11:30:00' "prlimit --fsize=300 sh -c '$command'" 2>"$work/stderr"; then
  fail "cut text: the unit's command ended with 0"
elif [ "$(cat "$textfiles/hours.prom")" != "$good" ] || [ -e "$textfiles/hours.prom.tmp" ]; then
  fail "cut text: the metrics file was replaced or the temporary one left"
elif ! grep -q 'show_data: the output could not be written' "$work/stderr"; then
  fail "cut text: show_data did not say that its output could not be written"
else
  pass "cut text: the good metrics file stays"
fi
# Shut off since 17:45 on 1-5-2026.
check_case "shut off" '2026-01-06 07:00:00' l 17 45 5 1 2026 840000000048 -- \
  "onoff_record_valid$label 1" "onoff_running$label 0" "onoff_worked_seconds$label 45000"
# A damaged Status: the file still tells, and says so, with the reason.
check_case "damaged" '2026-01-06 07:00:00' A 17 45 5 1 2026 840000000048 -- \
  "onoff_record_valid${label%\}},reason=\"status\"} 0"
grep -q 'neither "a" (running) nor "l"' "$work/stderr" || fail "damaged: show_data told nothing on standard error"

# A real Prometheus server scrapes node_exporter every second, with the
# rules the package ships, and its query API holds the hours of the pair:
# running since 8:00 on 1-5-2026 with 1234 hours (8b 00 00 00 40 1a), read
# at 9:00, so 4442400 s worked and 4446000 s so far with the session.
record a 8 0 5 1 2026 8b000000401a >"${data}HOURS.DAT"
run_in_namespace '2026-01-05 09:00:00' "$command" 2>"$work/stderr" || fail "prometheus: the unit's command failed: $(cat "$work/stderr")"
# --- the hand-written series: a second node_exporter -----------------------------
hand="$work/hand"
mkdir -p "$hand"
now=$(date +%s)
cat >"$hand/hours.prom" <<END
# TYPE onoff_record_valid gauge
onoff_record_valid{path="/srv/missing/",reason="missing"} 0
onoff_record_valid{path="/srv/well/",reason=""} 1
# TYPE onoff_unrecorded_switch_offs gauge
onoff_unrecorded_switch_offs{path="/srv/well/"} 2
# TYPE onoff_unrecorded_switch_off_timestamp_seconds gauge
onoff_unrecorded_switch_off_timestamp_seconds{path="/srv/well/"} $((now - 60))
# TYPE onoff_last_seen_timestamp_seconds gauge
onoff_last_seen_timestamp_seconds{path="/srv/well/"} $now
# TYPE onoff_mends gauge
onoff_mends{path="/srv/well/"} 1
# TYPE onoff_mend_timestamp_seconds gauge
onoff_mend_timestamp_seconds{path="/srv/well/"} $((now - 30))
# EOF
END
hand_port=$(free_port)
"$exporter" --collector.disable-defaults --collector.textfile --collector.textfile.directory="$hand" \
  --web.listen-address="127.0.0.1:$hand_port" >"$work/hand_exporter.log" 2>&1 &
hand_exporter_pid=$!

prometheus_port=$(free_port)
mkdir -p "$work/prometheus"
rules=$(cd "$(dirname "$0")/../packaging/prometheus" && pwd)/hours.rules.yml
cat >"$work/prometheus.yml" <<EOF
global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files:
  - $rules
scrape_configs:
  - job_name: node
    static_configs:
      - targets: ['127.0.0.1:$port']
  - job_name: hand
    static_configs:
      - targets: ['127.0.0.1:$hand_port']
EOF
"$prometheus" --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/prometheus" \
  --web.listen-address="127.0.0.1:$prometheus_port" >"$work/prometheus.log" 2>&1 &
prometheus_pid=$!
# query PROMQL: the value of the one series it gives, or nothing.
query() {
  python3 -c 'import json, sys, urllib.parse, urllib.request
url = "http://127.0.0.1:%s/api/v1/query?query=%s" % (sys.argv[1], urllib.parse.quote(sys.argv[2]))
try:
    answer = json.load(urllib.request.urlopen(url, timeout=5))
except OSError:
    sys.exit(0)
if answer.get("status") == "success" and len(answer["data"]["result"]) == 1:
    print(answer["data"]["result"][0]["value"][1])' "$prometheus_port" "$1"
}
selector="{job=\"node\",instance=\"127.0.0.1:$port\",path=\"$data\"}"
# expect_query PROMQL VALUE WHAT: waits up to 30 s for the query to give the value.
expect_query() {
  local value="" i
  for ((i = 0; i < 150; i++)); do
    value=$(query "$1")
    [ "$value" = "$2" ] && break
    kill -0 "$prometheus_pid" 2>/dev/null || break
    sleep 0.2
  done
  if [ "$value" = "$2" ]; then
    pass "prometheus: $3 ($1 = $value)"
  else
    fail "prometheus: $3: $1 gives '$value', not $2"
  fi
}
expect_query "onoff_worked_seconds$selector" 4442400 "the server scraped the worked time of the pair"
expect_query "instance_path:onoff_seconds_so_far:sum$selector" 4446000 "the shipped rules record the hours so far"

# --- the hand-written series: the alerts on them ---------------------------------
hand_instance="127.0.0.1:$hand_port"
expect_query "count(onoff_record_valid{instance=\"$hand_instance\",path=\"/srv/well/\",reason=\"\"})" 1 \
  "an empty reason is no label"
# alert NAME STATE PATH: the description of that alert of the hand-written
# series while it is in that state, or nothing.
alert() {
  python3 -c 'import json, sys, urllib.request
port, name, state, path, instance = sys.argv[1:]
try:
    answer = json.load(urllib.request.urlopen("http://127.0.0.1:%s/api/v1/alerts" % port, timeout=5))
except OSError:
    sys.exit(0)
for a in answer["data"]["alerts"]:
    l = a["labels"]
    if (l.get("alertname"), a["state"], l.get("path"), l.get("instance")) == (name, state, path, instance):
        print(a["annotations"]["description"])' "$prometheus_port" "$@" "$hand_instance"
}
# expect_alert NAME STATE PATH WHAT TEXT...: waits up to 30 s for the alert;
# its description holds every TEXT.
expect_alert() {
  local name=$1 state=$2 path=$3 what=$4 text i description=""
  shift 4
  for ((i = 0; i < 150; i++)); do
    description=$(alert "$name" "$state" "$path")
    [ -n "$description" ] && break
    sleep 0.2
  done
  [ -n "$description" ] || { fail "prometheus: $what: no $state $name for $path"; return; }
  for text in "$@"; do
    grep -qF -- "$text" <<<"$description" || { fail "prometheus: $what: no '$text' in: $description"; return; }
  done
  pass "prometheus: $what ($name $state)"
}
expect_alert HoursUnrecordedSwitchOff firing /srv/well/ "a switch-off found unrecorded a minute ago" \
  "Its boot at $(date -u -d "@$((now - 60))" '+%Y-%m-%d %H:%M:%S') +0000 UTC found the record in /srv/well/ still running" \
  "Switch-offs found unrecorded since the pair was made: 2."
expect_alert HoursPairMended firing /srv/well/ "a pair mended half a minute ago" "Mends since the pair was made: 1."
expect_alert HoursRecordDamaged pending /srv/missing/ "a missing record: new_data or a backup copy" \
  "There is no HOURS.DAT in /srv/missing/" "make a new pair with new_data /srv/missing/"
[ -z "$(alert HoursRecordDamaged pending /srv/well/)" ] || fail "prometheus: the valid record of /srv/well/ is told damaged"
[ $failures -eq 0 ] || tail -n 20 "$work/prometheus.log" >&2

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "metrics test passed"
