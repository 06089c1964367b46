#!/usr/bin/env python3
"""Joined in a second: from starting a client (window shown, under Xvfb) to the
first and to the tenth of ten automatically joined channels, as a watcher in
those channels on a private ngIRCd sees the client's JOINs. Seltr and WeeChat
run in turn in the same run. Prints one line per run and a summary.

Usage: bench/join_time.py SELTR_BINARY [RUNS]   (bench/join_time.sh builds it)
"""
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CHANNELS = ["#join%d" % i for i in range(1, 11)]
TIMEOUT = 20.0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Watcher:
    """A raw client in every channel that notes when a nick joins each."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.sock.setblocking(False)
        self.buf = b""
        self.send("NICK watcher")
        self.send("USER watcher 0 * :watcher")
        self.wait(lambda line: " 001 " in line)
        self.send("JOIN " + ",".join(CHANNELS))
        self.ends = 0

        def names_end(line):
            if " 366 " in line:
                self.ends += 1
            return self.ends == len(CHANNELS)

        self.wait(names_end)

    def send(self, line):
        self.sock.sendall((line + "\r\n").encode())

    def lines(self, until):
        while time.monotonic() < until:
            while b"\n" in self.buf:
                raw, self.buf = self.buf.split(b"\n", 1)
                line = raw.rstrip(b"\r").decode("latin-1")
                if line.startswith("PING"):
                    self.send("PONG" + line[4:])
                    continue
                yield line
            try:
                data = self.sock.recv(65536)
                if not data:
                    return
                self.buf += data
            except BlockingIOError:
                time.sleep(0.001)

    def wait(self, done):
        for line in self.lines(time.monotonic() + TIMEOUT):
            if done(line):
                return True
        return False

    def joins(self, nick, start):
        """Seconds from start to the first and to the last channel joined."""
        seen = {}
        prefix = ":" + nick + "!"
        for line in self.lines(start + TIMEOUT):
            if line.startswith(prefix) and " JOIN " in line:
                channel = line.split(" JOIN ", 1)[1].lstrip(":").split("\x07")[0]
                seen.setdefault(channel.lower(), time.monotonic() - start)
                if len(seen) == len(CHANNELS):
                    break
        times = sorted(seen.values())
        return (times[0] if times else None, times[-1] if len(times) == len(CHANNELS) else None)

    def gone(self, nick):
        self.wait(lambda line: line.startswith(":" + nick + "!") and " QUIT " in line)


def start_seltr(binary, home, port, nick, env):
    os.makedirs(home)
    with open(os.path.join(home, "seltr.ini"), "w") as f:
        f.write("[UserInfo]\nNick=%s\n[Options]\nHideMain=0\nMinimizeMain=0\n" % nick)
    with open(os.path.join(home, "channels.txt"), "w", newline="") as f:
        for c in CHANNELS:
            f.write("chan %s\r\njoin auto\r\n" % c)
    return subprocess.Popen([binary, "irc://127.0.0.1:%d" % port],
                            env=dict(env, SELTR_HOME=home), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def start_weechat(binary, home, port, nick, env):
    os.makedirs(home)
    cmds = [
        "/set irc.server_default.autoreconnect off",
        "/server add bench 127.0.0.1/%d -notls" % port,
        "/set irc.server.bench.nicks %s" % nick,
        "/set irc.server.bench.username %s" % nick,
        "/set irc.server.bench.autojoin %s" % ",".join(CHANNELS),
        "/connect bench",
    ]
    argv = ["weechat-headless", "--dir", home, "-P", "irc"]
    for c in cmds:
        argv += ["-r", c]
    return subprocess.Popen(argv, env=dict(env, HOME=home), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    binary = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    work = tempfile.mkdtemp(prefix="join-time.")
    procs = []
    try:
        port = free_port()
        subprocess.run([os.path.join(ROOT, "scripts", "ngircd-config.sh"), work + "/ngircd",
                        str(port)], check=True)
        server = subprocess.Popen(["ngircd", "-n", "-f", work + "/ngircd/ngircd.conf"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(server)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)
        display = ":%d" % (24 + 100 + os.getpid() % 100)
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten",
                                 "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(xvfb)
        time.sleep(0.5)
        env = dict(os.environ, DISPLAY=display, LANG="C.UTF-8")
        env.pop("QT_QPA_PLATFORM", None)
        watcher = Watcher(port)
        clients = [("seltr", lambda h, n: start_seltr(binary, h, port, n, env))]
        if shutil.which("weechat-headless"):
            clients.append(("weechat", lambda h, n: start_weechat(binary, h, port, n, env)))
        results = {name: ([], []) for name, _ in clients}
        for run in range(1, runs + 1):
            for name, start in clients:
                nick = "%s%d" % (name[:3], run)
                home = os.path.join(work, "%s-%d" % (name, run))
                t0 = time.monotonic()
                proc = start(home, nick)
                first, tenth = watcher.joins(nick, t0)
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
                watcher.gone(nick)
                fmt = lambda t: "%.3f s" % t if t is not None else "not joined"
                print("run %d %-8s first %-10s tenth %s" % (run, name, fmt(first), fmt(tenth)),
                      flush=True)
                if first is not None:
                    results[name][0].append(first)
                if tenth is not None:
                    results[name][1].append(tenth)
        print("cores: %d" % os.cpu_count())
        for name, (firsts, tenths) in results.items():
            if firsts and tenths:
                print("%-8s median first %.3f s, tenth %.3f s (best %.3f, worst %.3f; %d of %d runs)"
                      % (name, statistics.median(firsts), statistics.median(tenths),
                         min(tenths), max(tenths), len(tenths), runs))
            else:
                print("%-8s never joined all ten" % name)
    finally:
        for p in reversed(procs):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
