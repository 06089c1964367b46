#!/usr/bin/env python3
"""A 10 000-member channel, side by side with WeeChat: a scripted server on
loopback registers the client, joins it to #big with 10 000 names in NAMES
lines of about 500 bytes, and sends PING right after the end of NAMES (366).
A client answers that PING only once it has taken every line before it, so
the time from sending 366 to its PONG is what taking the list costs the
client (drawing it is not counted: WeeChat runs headless; the client's own
figure for the drawn list is bench/names_bench). Seltr runs with its window
shown (under Xvfb or the desktop), then WeeChat, in the same run.

Usage: bench/names_peer.py SELTR_BINARY [RUNS] [MEMBERS]
"""
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

TIMEOUT = 30.0


def names_lines(nick, members):
    lines, current = [], []
    for i in range(members):
        name = ("@" if i % 50 == 0 else "+" if i % 7 == 0 else "") + "member%05d" % i
        if sum(len(n) + 1 for n in current) + len(name) > 440:
            lines.append(":irc.bench 353 %s = #big :%s" % (nick, " ".join(current)))
            current = []
        current.append(name)
    if current:
        lines.append(":irc.bench 353 %s = #big :%s" % (nick, " ".join(current + [nick])))
    return lines


def serve_once(listener, members):
    """One client: seconds from sending 366 to its PONG."""
    listener.settimeout(TIMEOUT)
    conn, _ = listener.accept()
    conn.settimeout(TIMEOUT)
    buf, nick, user, sent366 = b"", None, False, None
    deadline = time.monotonic() + TIMEOUT

    def send(text):
        conn.sendall((text + "\r\n").encode())

    while time.monotonic() < deadline:
        data = conn.recv(65536)
        if not data:
            return None
        buf += data
        while b"\n" in buf:
            raw, buf = buf.split(b"\n", 1)
            line = raw.rstrip(b"\r").decode("latin-1")
            word = line.split(" ", 1)[0].upper()
            if word == "NICK":
                nick = line.split(" ", 1)[1].lstrip(":")
            elif word == "USER":
                user = True
            elif word == "PING":
                send(":irc.bench PONG irc.bench :" + line.split(" ", 1)[1].lstrip(":"))
            elif word == "PONG" and sent366 is not None and "names-done" in line:
                return time.monotonic() - sent366
            elif word == "JOIN" and nick and "#big" in line.lower():
                block = [":%s!u@h JOIN #big" % nick] + names_lines(nick, members)
                conn.sendall(("\r\n".join(block) + "\r\n").encode())
                send(":irc.bench 366 %s #big :End of NAMES list" % nick)
                sent366 = time.monotonic()
                send("PING :names-done")
            if nick and user:
                user = None
                for text in ["001 %s :Welcome" % nick, "005 %s PREFIX=(ov)@+ CHANTYPES=# :are supported" % nick,
                             "376 %s :End of MOTD" % nick]:
                    send(":irc.bench " + text)
    return None


def run(argv_for, members):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    home = tempfile.mkdtemp(prefix="names-peer-")
    proc = argv_for(home, port)
    try:
        return serve_once(listener, members)
    finally:
        proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
        listener.close()
        shutil.rmtree(home, ignore_errors=True)


def seltr(binary):
    def start(home, port):
        with open(os.path.join(home, "seltr.ini"), "w") as f:
            f.write("[UserInfo]\nNick=bencher\n[Options]\nHideMain=0\nMinimizeMain=0\n")
        with open(os.path.join(home, "channels.txt"), "w", newline="") as f:
            f.write("chan #big\r\njoin auto\r\n")
        return subprocess.Popen([binary, "irc://127.0.0.1:%d" % port],
                                env=dict(os.environ, SELTR_HOME=home),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return start


def weechat(home, port):
    cmds = ["/set irc.server_default.autoreconnect off",
            "/server add bench 127.0.0.1/%d -notls" % port,
            "/set irc.server.bench.nicks bencher", "/set irc.server.bench.autojoin #big",
            "/set irc.server.bench.capabilities \"\"", "/connect bench"]
    argv = ["weechat-headless", "--dir", home, "-P", "irc"]
    for c in cmds:
        argv += ["-r", c]
    return subprocess.Popen(argv, env=dict(os.environ, HOME=home), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    binary = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    members = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
    results = {"seltr": [], "weechat": []}
    for i in range(runs):
        for name, start in (("seltr", seltr(binary)), ("weechat", weechat)):
            t = run(start, members)
            results[name].append(t)
            print("run %d %-8s %s" % (i + 1, name, "%.4f s" % t if t is not None else "no answer"))
    for name, times in results.items():
        got = [t for t in times if t is not None]
        if got:
            print("%-8s median %.4f s (min %.4f, max %.4f) for %d members, %d cores" %
                  (name, statistics.median(got), min(got), max(got), members, os.cpu_count()))


if __name__ == "__main__":
    main()
