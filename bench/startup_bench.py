#!/usr/bin/env python3
"""Start-up of velmora_app against a bare Qt Widgets window, in one run.

Measures the time from exec to the first painted frame (the first flush of a
window, as Qt's paint logging reports it with a monotonic time stamp) and the
resident memory at that moment and 4 s after the start, for:
  - velmora_app with an empty "messages" box,
  - velmora_app with N message records in its box (written under the key the
    client itself stored in the key store),
  - bare_window, one empty window of the client's size.
All offscreen, rounds interleaved, medians and ratios printed. The client
talks to nothing but a local test server that this script starts on a free
loopback port (velmora_test_server, built with the tests).

Run it under a private session with a key store (the build dir holds
velmora_app, velmora_test_server, bare_window and fill_message_box, built in
Release):
    sh tests/platform/with_keyring.sh python3 bench/startup_bench.py build-release [records] [rounds]
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SETTLE_SECONDS = 4.0
FLUSH = re.compile(r"^\s*(\d+\.\d+) qt\.widgets\.painting Flushing Q(?:Rect|Region)\(\d+,\d+ (\d+)x(\d+)\)")
GIVE_UP_SECONDS = 120.0


def resident_mib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return float("nan")


def run_once(command, env):
    """Returns (ms to the first flush, MiB at it, MiB after SETTLE_SECONDS, flushed size)."""
    env = dict(env)
    env["QT_QPA_PLATFORM"] = "offscreen"
    env["QT_LOGGING_RULES"] = "qt.widgets.painting=true"
    # %{time boot} is CLOCK_MONOTONIC, the clock of time.monotonic().
    env["QT_MESSAGE_PATTERN"] = "%{time boot} %{category} %{message}"
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    first = None
    first_rss = float("nan")
    size = None
    try:
        for raw in process.stderr:
            match = FLUSH.match(raw.decode(errors="replace"))
            if match:
                first_rss = resident_mib(process.pid)
                first = (float(match.group(1)) - start) * 1000.0
                size = (int(match.group(2)), int(match.group(3)))
                break
            if time.monotonic() - start > GIVE_UP_SECONDS:
                break
        if first is None:
            raise RuntimeError(f"{command[0]} ended without painting a frame")
        # Keep draining the log so the program never blocks on it.
        deadline = start + SETTLE_SECONDS
        os.set_blocking(process.stderr.fileno(), False)
        while time.monotonic() < deadline:
            process.stderr.read()
            time.sleep(0.05)
        settled_rss = resident_mib(process.pid)
    finally:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return first, first_rss, settled_rss, size


def start_test_server(program):
    """Starts the local test server on a free loopback port; returns it and its address."""
    port_file = tempfile.NamedTemporaryFile(prefix="velmora-startup-port-", delete=False)
    port_file.close()
    process = subprocess.Popen([program, "--port-file", port_file.name], stdout=subprocess.DEVNULL)
    deadline = time.monotonic() + 30
    port = ""
    while not port and time.monotonic() < deadline and process.poll() is None:
        with open(port_file.name) as f:
            port = f.read().strip()
        if not port:
            time.sleep(0.05)
    os.unlink(port_file.name)
    if not port:
        process.kill()
        sys.exit("startup_bench: the local test server did not start")
    return process, f"http://127.0.0.1:{port}"


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-release"
    records = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    app = os.path.join(build, "src/runner/velmora_app")
    bare = os.path.join(build, "bench/bare_window")
    fill = os.path.join(build, "bench/fill_message_box")
    server = os.path.join(build, "tests/server/velmora_test_server")
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        sys.exit("startup_bench: run it under tests/platform/with_keyring.sh (the client needs a key store)")
    server_process, server_url = start_test_server(server)

    # Two homes that share the session's key store, hence the box key.
    root = tempfile.mkdtemp(prefix="velmora-startup-")
    homes = {"empty": os.path.join(root, "empty"), "full": os.path.join(root, "full")}
    envs = {}
    for name, home in homes.items():
        os.makedirs(os.path.join(home, "Documents"))
        env = dict(os.environ)
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   VELMORA_SERVER_URL=server_url)
        envs[name] = env
    try:
        # The first start makes the key; then the full box gets its records.
        _, _, _, size = run_once([app], envs["empty"])
        subprocess.run([fill, os.path.join(homes["full"], "Documents"), str(records)], env=envs["full"], check=True)
        width, height = size if size else (800, 600)
        commands = {
            "app, empty box": ([app], envs["empty"]),
            f"app, {records} records": ([app], envs["full"]),
            "bare Qt window": ([bare, str(width), str(height)], envs["empty"]),
        }
        results = {name: [] for name in commands}
        for _ in range(rounds):
            for name, (command, env) in commands.items():
                results[name].append(run_once(command, env))
    finally:
        shutil.rmtree(root, ignore_errors=True)
        server_process.terminate()
        server_process.wait(timeout=10)

    def median(name, index):
        return statistics.median(r[index] for r in results[name])

    print(f"startup_bench: {rounds} interleaved rounds, offscreen, window {width}x{height}, medians")
    print(f"{'':24} {'first frame':>12} {'RSS at it':>10} {'RSS at 4 s':>11}")
    for name in commands:
        print(f"{name:24} {median(name, 0):9.0f} ms {median(name, 1):6.1f} MiB {median(name, 2):7.1f} MiB")
    full = f"app, {records} records"
    print(f"ratio first frame full/empty = {median(full, 0) / median('app, empty box', 0):.2f}  (target <= 1.25)")
    print(f"ratio first frame empty/bare = {median('app, empty box', 0) / median('bare Qt window', 0):.2f}"
          "  (target <= 1.50)")
    print(f"RSS at first screen with {records} records = {median(full, 1):.1f} MiB  (target <= 150)")


if __name__ == "__main__":
    main()
