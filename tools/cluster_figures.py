#!/usr/bin/env python3
"""Cluster figures: `kostka bot` and `kostka loadtest` against 1, 2 and 4 nodes on this machine.

Starts its own redis-server on a free loopback port in a temporary folder, and the nodes as
`kostka server --directory redis://...` processes (each node count on a Redis database of its
own, so the nodes of an earlier count never linger in the next one's directory). For each node
count it climbs a ladder of player counts, on past runs that miss the goal (a p99 at or over the
limit) until a run has an error or a p99 of four times the limit, and reports the most players
held (p99 under the limit, no error) with the players per node, the nodes' CPU and the join
latency, direct and through a redirect. Everything it started is stopped at the
end, also on an error or an interrupt.

    tools/cluster_figures.py [--nodes 1,2,4] [--ladder 250,500,1000,1500,2000] [--seconds 5]

The ladder is per node: with 4 nodes the counts are four times as many players.
"""
import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def free_port(kind=socket.SOCK_STREAM):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return None


class Processes:
    """Every process started here, stopped (TERM, then KILL) in reverse order."""

    def __init__(self):
        self.started = []

    def start(self, args, **kw):
        p = subprocess.Popen(args, start_new_session=True, **kw)
        self.started.append(p)
        return p

    def stop(self, p):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        if p in self.started:
            self.started.remove(p)

    def stop_all(self):
        for p in reversed(list(self.started)):
            self.stop(p)


def start_redis(procs, folder):
    port = free_port()
    procs.start(["redis-server", "--port", str(port), "--bind", "127.0.0.1", "--save", "",
                 "--appendonly", "no", "--dir", folder, "--databases", "16",
                 "--logfile", os.path.join(folder, "redis.log")],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(200):
        try:
            with socket.create_connection(("127.0.0.1", port), 0.2) as s:
                s.sendall(b"PING\r\n")
                if s.recv(16).startswith(b"+PONG"):
                    return port
        except OSError:
            pass
        time.sleep(0.025)
    raise RuntimeError("redis-server did not come up (is the redis-server package installed?)")


def start_nodes(procs, binary, redis_port, db, count, folder, extra):
    nodes = []
    for i in range(count):
        room, chat = free_port(socket.SOCK_DGRAM), free_port(socket.SOCK_DGRAM)
        log = open(os.path.join(folder, f"node{db}-{i}.log"), "w")
        p = procs.start([binary, "server", "--bind", "127.0.0.1", "--room-port", str(room),
                         "--chat-port", str(chat), "--http-port", "0", "--peers-per-address", "0",
                         "--directory", f"redis://127.0.0.1:{redis_port}/{db}",
                         "--node-id", f"n{i}"] + extra, stdout=log, stderr=subprocess.STDOUT)
        nodes.append({"process": p, "address": f"127.0.0.1:{room}", "log": log.name})
    deadline = time.time() + 20
    for n in nodes:
        while "room service on" not in open(n["log"]).read():
            if n["process"].poll() is not None or time.time() > deadline:
                raise RuntimeError(f"node {n['address']} did not come up; see {n['log']}")
            time.sleep(0.05)
    time.sleep(2.5)  # two heartbeats: every node knows every other before the first join
    return nodes


def run(binary, args, seconds, nodes):
    before = [cpu_seconds(n["process"].pid) for n in nodes]
    start = time.time()
    try:
        out = subprocess.run([binary] + args, capture_output=True, text=True,
                             timeout=seconds + 150)
    except subprocess.TimeoutExpired:
        return {"errors": "timeout"}
    wall = time.time() - start
    after = [cpu_seconds(n["process"].pid) for n in nodes]
    lines = [l for l in out.stdout.splitlines() if l.startswith("{")]
    if not lines:
        return {"errors": "no summary", "stderr": out.stderr[-2000:]}
    summary = json.loads(lines[-1])
    if summary.get("errors"):
        # What the tool said about its failures (it names the first few).
        said = [l for l in out.stderr.splitlines() if "could not" in l or "lost" in l
                or "not every" in l or "were not" in l or "found no" in l]
        summary["said"] = said[:5]
    # Whole-run CPU (setup and drain included) over the wall time: a share of one core.
    summary["node_cpu"] = [round((a - b) / wall, 2) if a is not None and b is not None else None
                           for a, b in zip(after, before)]
    return summary


def held(summary, limit):
    return summary.get("errors") == 0 and summary.get("p99_ms", 1e9) < limit \
        and summary.get("players", 0) > 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--binary", default=os.path.join(ROOT, "build/release/src/app/kostka"))
    ap.add_argument("--nodes", default="1,2,4")
    ap.add_argument("--ladder", default="250,500,1000,1500,2000",
                    help="players per node to try, in rising order")
    ap.add_argument("--seconds", type=float, default=5)
    ap.add_argument("--hz", type=float, default=20)
    ap.add_argument("--limit-ms", type=float, default=5)
    ap.add_argument("--tools", default="bot,loadtest")
    ap.add_argument("--mode", default="1")
    ap.add_argument("--server-args", default="",
                    help="more flags for each node, e.g. \"--threads 1 --pass-ms 0\"")
    a = ap.parse_args()

    procs = Processes()
    folder = tempfile.mkdtemp(prefix="kostka-cluster-")
    stop = {"now": False}

    def interrupt(sig, frame):
        stop["now"] = True
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, interrupt)
    results = []
    try:
        redis_port = start_redis(procs, folder)
        print(f"redis-server on 127.0.0.1:{redis_port} in {folder}", file=sys.stderr)
        for db, count in enumerate(int(n) for n in a.nodes.split(",")):
            nodes = start_nodes(procs, a.binary, redis_port, db + 1, count, folder,
                                a.server_args.split())
            entry = nodes[0]["address"]
            for tool in a.tools.split(","):
                best = None
                for per_node in (int(x) for x in a.ladder.split(",")):
                    players = per_node * count
                    if tool == "bot":
                        args = ["bot", "--server", entry, "--bots", str(players), "--hz",
                                str(a.hz), "--seconds", str(a.seconds), "--mode", a.mode,
                                "--join-rate", "1000", "--quiet"]
                    else:
                        args = ["loadtest", "--server", entry, "--rooms",
                                str(max(1, players // 8)), "--players", "8", "--hz", str(a.hz),
                                "--seconds", str(a.seconds)]
                    s = run(a.binary, args, a.seconds, nodes)
                    ok = held(s, a.limit_ms)
                    print(f"{count} node(s) {tool} {players} players: "
                          f"{'held' if ok else 'missed'} {json.dumps(s)}", file=sys.stderr)
                    results.append({"nodes": count, "tool": tool, "players": players,
                                    "held": ok, "summary": s})
                    if ok:
                        best = s
                    # On past a miss while the figures stay readable: a shared machine's
                    # scheduler alone can cost one run its p99.
                    if s.get("errors") != 0 or s.get("p99_ms", 1e9) >= 4 * a.limit_ms:
                        break
                print(json.dumps({"nodes": count, "tool": tool,
                                  "held": best.get("players") if best else 0,
                                  "best": best}))
                sys.stdout.flush()
            for n in nodes:
                procs.stop(n["process"])
    except KeyboardInterrupt:
        print("interrupted; stopping everything", file=sys.stderr)
    finally:
        procs.stop_all()
        shutil.rmtree(folder, ignore_errors=True)
    return 0 if not stop["now"] else 1


if __name__ == "__main__":
    sys.exit(main())
