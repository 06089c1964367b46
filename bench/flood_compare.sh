#!/usr/bin/env bash
# seltr beside other IRC clients under the same reference flood, in one run:
# every client takes the very same stream of floodserver.py (same --lines,
# --seed, --members, --wire) on loopback, pinned by taskset to the same core,
# with a fresh home of its own, and auto-joins #bench by its own settings.
#
#   seltr            release build under Xvfb, channel log on and off
#   weechat          weechat-headless, logger on and off
#   irssi            in tmux, autolog on and off
#   hexchat          under Xvfb, channel log on
#
# Usage: bench/flood_compare.sh [LINES] [extra floodserver arguments]
# Environment:
#   REPS=3              repetitions of the whole set
#   CLIENT_CORE=2       the core every client runs on
#   SERVER_CORE=0       the core of floodserver.py
#   HELPER_CORE=4       the core of Xvfb and the tmux server (their CPU is
#                       sampled with --watch and shown beside the client's)
#   CLIENTS="seltr seltr-nolog weechat weechat-nolog irssi irssi-nolog hexchat"
#   WIRE=jis            the stream's encoding (jis or utf8); seltr speaks only
#                       7-bit JIS on the wire, so with utf8 it is left out
#   KEEP=1              keep the work folder (logs, homes, JSON) for a look
#
# Every client keeps every line it is sent, as far as it can be told to:
#   seltr    keeps a channel's whole text while the window lives (no setting).
#   weechat  weechat.history.max_buffer_lines_number 0 and
#            max_buffer_lines_minutes 0: no limit at all.
#   irssi    scrollback_lines 0 (no count limit: only the age limit is looked
#            at) and scrollback_time 3650d, far longer than a run.
#   hexchat  text_max_lines 0: its text widget trims only when the limit is
#            above 2, so 0 is unlimited (its preferences dialog stops at
#            100000, the config file does not).
# Each is told to decode the stream's encoding (ISO-2022-JP by default), so
# that every one of them shows the Japanese text rather than escape codes.
# Logs are flushed as each client does by default (weechat every 120 s,
# from its stdio buffer in between).
#
# The table at the end: lines per second (first line of the flood to the
# PONG after the last), the seconds the server took to hand the whole stream
# to the socket (the client's reading bounds it: a socket holds a few MB at
# most), the client's CPU seconds over the flood and that of
# its helper (Xvfb, tmux server), RSS at the JOIN and at the PONG, and the
# bytes each line added: (rss_pong_kb - rss_join_kb) * 1024 / lines.
# seltr paces what it sends, one line a second, so its PONG may leave up to
# a second after the last line was handled: for it, lines/s has a floor of
# about lines / 1.2 s, and "send s" and CPU tell more.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lines=${1:-100000}
shift || true
extra=("$@")
reps=${REPS:-3}
core=${CLIENT_CORE:-2}
score=${SERVER_CORE:-0}
hcore=${HELPER_CORE:-4}
wire=${WIRE:-jis}
clients=${CLIENTS:-seltr seltr-nolog weechat weechat-nolog irssi irssi-nolog hexchat}
flood="$root/../shared/bench/floodserver.py"
cache="$root/build/flood-cache"
build="$root/build/release"

# The other clients come from Debian; a benchmark may install them.
missing=()
command -v weechat-headless >/dev/null || missing+=(weechat-headless)
command -v irssi >/dev/null || missing+=(irssi)
command -v hexchat >/dev/null || missing+=(hexchat)
command -v tmux >/dev/null || missing+=(tmux)
command -v Xvfb >/dev/null || missing+=(xvfb)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get install -y "${missing[@]}" >/dev/null
fi

case "$clients" in *seltr*)
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSELTR_TESTS=OFF \
    -DSELTR_BENCH=OFF >/dev/null
  cmake --build "$build" --target seltr -j "${SELTR_JOBS:-4}" >/dev/null ;;
esac
if [ "$wire" != jis ]; then
  clients=$(echo "$clients" | tr ' ' '\n' | grep -v '^seltr' | tr '\n' ' ')
fi
if [ "$wire" = jis ]; then charset=ISO-2022-JP; else charset=UTF-8; fi

work=$(mktemp -d /tmp/flood-compare.XXXXXX)
results="$work/results.jsonl"
: > "$results"
pids=()       # everything started for the current run, ended by id
tmux_sock=""
cleanup_run() {
  if [ -n "$tmux_sock" ]; then tmux -S "$tmux_sock" kill-server 2>/dev/null || true; fi
  tmux_sock=""
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$p" 2>/dev/null || true
  done
  pids=()
}
finish() {
  cleanup_run
  if [ "${KEEP:-0}" = 1 ]; then echo "work folder kept: $work" >&2; else rm -rf "$work"; fi
}
trap finish EXIT

free_port() {
  local port=$((17000 + RANDOM % 2000))
  while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
  echo "$port"
}

start_xvfb() {   # $1: run folder; sets display, adds Xvfb to pids and the watch file
  local n
  for n in $(seq 200); do
    display=$((90 + RANDOM % 400))
    [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] || break
  done
  taskset -c "$hcore" Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  echo "xvfb=$!" >> "$1/watch"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  display=":$display"
}

# --- one client: configure a fresh home, then start it in the background
start_seltr() {  # $1 folder $2 port $3 log 0/1
  mkdir -p "$1/home"
  {
    echo "[UserInfo]"
    echo "Nick=flooded"
    echo "[Options]"
    echo "HideMain=0"
    echo "MinimizeMain=0"
    echo "[Options\\Log]"
    echo "LogChan=$3"
  } > "$1/home/seltr.ini"
  printf 'chan #bench\r\njoin auto\r\n' > "$1/home/channels.txt"
  start_xvfb "$1"
  DISPLAY=$display SELTR_HOME="$1/home" taskset -c "$core" \
    "$build/src/app/seltr" "irc://127.0.0.1:$2" >"$1/client.out" 2>&1 &
  pids+=($!)
}

start_weechat() {
  local onoff=off
  [ "$3" = 1 ] && onoff=on
  mkdir -p "$1/home"
  # Each -r is one command (weechat splits a -r text at ';').
  local cmds=(
    "/set weechat.history.max_buffer_lines_number 0"
    "/set weechat.history.max_buffer_lines_minutes 0"
    "/set logger.file.auto_log $onoff"
    "/set charset.default.decode $charset"
    "/set charset.default.encode $charset"
    "/set irc.server_default.autoreconnect off"
    "/server add bench 127.0.0.1/$2 -notls"
    "/set irc.server.bench.nicks weebench"
    "/set irc.server.bench.username weebench"
    "/set irc.server.bench.autojoin #bench"
    "/connect bench"
  )
  local argv=(weechat-headless --dir "$1/home" -P irc,logger,charset)
  local c
  for c in "${cmds[@]}"; do argv+=(-r "$c"); done
  env HOME="$1/home" LANG=C.UTF-8 taskset -c "$core" "${argv[@]}" \
    </dev/null >"$1/client.out" 2>&1 &
  pids+=($!)
}

start_irssi() {
  local onoff=no
  [ "$3" = 1 ] && onoff=yes
  mkdir -p "$1/irssi" "$1/logs"
  cat > "$1/irssi/config" <<EOF
servers = (
  { address = "127.0.0.1"; chatnet = "bench"; port = "$2"; use_tls = "no";
    autoconnect = "yes"; }
);
chatnets = { bench = { type = "IRC"; }; };
channels = ( { name = "#bench"; chatnet = "bench"; autojoin = "yes"; } );
settings = {
  core = {
    real_name = "irssi bench"; user_name = "irsbench"; nick = "irsbench";
    recode = "yes"; recode_autodetect_utf8 = "no"; recode_fallback = "$charset";
  };
  "fe-common/core" = {
    autolog = "$onoff"; autolog_path = "$1/logs/\$tag/\$0.log"; autolog_level = "all";
    term_charset = "UTF-8";
  };
  "fe-text" = { scrollback_lines = "0"; scrollback_time = "3650d"; };
};
EOF
  tmux_sock="$1/tmux.sock"
  # The tmux server (on the helper core) runs irssi (on the client core).
  env HOME="$1" LANG=C.UTF-8 taskset -c "$hcore" tmux -S "$tmux_sock" -f /dev/null \
    new-session -d -x 160 -y 48 \
    "exec env HOME='$1' TERM=screen-256color LANG=C.UTF-8 taskset -c $core irssi --home='$1/irssi'"
  echo "tmux=$(tmux -S "$tmux_sock" display-message -p '#{pid}')" >> "$1/watch"
}

start_hexchat() {
  local cfg="$1/hexchat"
  mkdir -p "$cfg" "$1/home"
  # F=: 2 use the global user info, 8 connect at start. E= is the charset.
  cat > "$cfg/servlist.conf" <<EOF
v=2.16.1

N=bench
E=$charset
F=10
D=0
S=127.0.0.1/$2
J=#bench

EOF
  cat > "$cfg/hexchat.conf" <<EOF
version = 2.16.1
irc_nick1 = hexbench
irc_nick2 = hexbench_
irc_nick3 = hexbench__
irc_user_name = hexbench
irc_real_name = hexchat bench
irc_logging = $3
irc_logmask = %n/%c.log
irc_join_delay = 0
irc_conf_mode = 0
text_max_lines = 0
text_replay = 0
gui_slist_skip = 1
gui_join_dialog = 0
gui_tray = 0
gui_quit_dialog = 0
net_auto_reconnect = 0
gui_win_state = 0
gui_win_width = 1200
gui_win_height = 760
input_beep_chans = 0
input_flash_chans = 0
input_tray_chans = 0
away_show_once = 1
dcc_auto_recv = 0
EOF
  start_xvfb "$1"
  # As root it first waits on a warning dialog, so it runs as nobody.
  local as=()
  if [ "$(id -u)" = 0 ]; then
    chmod 755 "$work" "$1"
    chown -R nobody:nogroup "$cfg" "$1/home"
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  env HOME="$1/home" DISPLAY=$display NO_AT_BRIDGE=1 DBUS_SESSION_BUS_ADDRESS=disabled: \
    taskset -c "$core" "${as[@]}" hexchat -d "$cfg" --minimize=0 >"$1/client.out" 2>&1 &
  pids+=($!)
}

run_one() {  # $1 client name, $2 repetition
  local name=$1 rep=$2 kind log=1
  kind=${name%-nolog}
  [ "$kind" != "$name" ] && log=0
  local dir="$work/$name-$rep"
  mkdir -p "$dir"
  : > "$dir/watch"
  local port
  port=$(free_port)
  taskset -c "$score" python3 "$flood" --port "$port" --lines "$lines" --wire "$wire" \
    --cache-dir "$cache" --ready-file "$dir/ready" --watch-file "$dir/watch" \
    --timeout "${TIMEOUT:-900}" --label "$name" "${extra[@]}" > "$dir/server.json" &
  local server=$!
  pids+=($server)
  while [ ! -e "$dir/ready" ]; do
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  "start_$kind" "$dir" "$port" "$log"
  wait "$server" || true
  local line
  line=$(tail -n 1 "$dir/server.json")
  [ -n "$line" ] || line="{\"label\": \"$name\", \"error\": \"floodserver printed nothing\"}"
  echo "$line" | python3 -c '
import json, sys
r = json.loads(sys.stdin.read()); r["rep"] = int(sys.argv[1]); r["log"] = sys.argv[2] == "1"
print(json.dumps(r, ensure_ascii=False))' "$rep" "$log" >> "$results"
  echo "$name rep $rep: $(echo "$line" | cut -c1-160)..." >&2
  cleanup_run
  # What each kept, where it can be counted from outside: the flood lines in
  # its channel log, once it has ended (and flushed).
  if [ "$log" = 1 ]; then
    local n
    n=$(find "$dir" -type f -iname '*bench*' ! -name '*.json' -exec cat {} + 2>/dev/null \
        | grep -acE '(\[|<|< |'$'\t'')[@+]?snd[0-9]{2}(\]|>|'$'\t'')' || true)
    echo "$name rep $rep: $n flood lines in its log" >&2
    echo "{\"label\": \"$name\", \"rep\": $rep, \"log_lines\": $n}" >> "$work/loglines.jsonl"
  fi
}

# One pass first to make (and cache) the stream, so that no run pays for it.
python3 "$flood" --lines "$lines" --wire "$wire" --cache-dir "$cache" "${extra[@]}" \
  --dump "$work/stream.bin" >/dev/null
rm -f "$work/stream.bin"

for rep in $(seq "$reps"); do
  for c in $clients; do run_one "$c" "$rep"; done
done

echo "nproc: $(nproc); lines: $lines; wire: $wire; client core $core, server core $score," \
  "helpers core $hcore"
python3 - "$results" "$work/loglines.jsonl" <<'EOF'
import json, os, statistics, sys
rows = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
logl = {}
if os.path.exists(sys.argv[2]):
    for l in open(sys.argv[2]):
        r = json.loads(l)
        logl[(r["label"], r["rep"])] = r["log_lines"]
head = ("client", "log", "rep", "lines/s", "send s", "cpu s", "helper cpu s", "rss join MB",
        "rss pong MB", "rss end MB", "B/line", "log lines")
fmt = "%-14s %-4s %4s %9s %6s %7s %12s %11s %11s %10s %7s %9s"
print(fmt % head)
by = {}
for r in rows:
    name = r.get("label", "?")
    if "error" in r:
        print("%-14s %-4s %4s  ERROR: %s" % (name, "on" if r.get("log") else "off", r.get("rep"),
                                              r["error"]))
        continue
    helper = [v for k, v in r.items() if k.endswith("_cpu_flood_s") and not k.startswith("cpu")]
    helper = sum(helper) if helper else None
    bpl = (r["rss_pong_kb"] - r["rss_join_kb"]) * 1024 / r["lines"]
    mb = lambda kb: "%.1f" % (kb / 1024) if kb is not None else "-"
    print(fmt % (name, "on" if r.get("log") else "off", r.get("rep"), r["lines_per_s"],
                 "%.2f" % r["send_s"], r["cpu_flood_s"], "-" if helper is None else "%.2f" % helper,
                 mb(r["rss_join_kb"]), mb(r["rss_pong_kb"]), mb(r.get("rss_end_kb")),
                 "%.0f" % bpl, logl.get((name, r.get("rep")), "-")))
    by.setdefault(name, []).append((r["lines_per_s"], r["cpu_flood_s"], helper, bpl,
                                    r["send_s"]))
print()
print("median of the repetitions")
fmt2 = "%-14s %9s %6s %7s %12s %7s %4s"
print(fmt2 % ("client", "lines/s", "send s", "cpu s", "helper cpu s", "B/line", "runs"))
for name, v in by.items():
    med = lambda i: statistics.median([x[i] for x in v if x[i] is not None]) \
        if any(x[i] is not None for x in v) else None
    h = med(2)
    print(fmt2 % (name, "%.0f" % med(0), "%.2f" % med(4), "%.2f" % med(1), "-" if h is None else "%.2f" % h,
                  "%.0f" % med(3), len(v)))
EOF
