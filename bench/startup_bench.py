#!/usr/bin/env python3
"""Start-up of velmora_app against a bare Qt Widgets window, in one run.

Measures, from exec:
  - the first painted frame (the splash: the first flush of a window, as Qt's
    paint logging reports it with a monotonic time stamp) and the resident
    memory at it,
  - the first usable screen, the home's chats list painted with its rows
    (the client's "velmora.startup" mark, silent unless asked for), with the
    resident memory at it,
  - the resident memory and its peak (VmHWM) SETTLE_SECONDS after the usable
    screen,
for:
  - velmora_app with an empty "messages" box,
  - velmora_app with N message records in its box (written under the key the
    client itself stored in the key store),
  - bare_window, one empty window of the client's size (first frame only).
Both clients are signed in as a user of a local test server that this script
starts on a free loopback port (velmora_test_server --user, with 50 chats for
the home list) and talk to nothing else. All offscreen, rounds interleaved,
medians and ratios printed.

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

SETTLE_SECONDS = 2.0
FLUSH = re.compile(r"^\s*(\d+\.\d+) qt\.widgets\.painting Flushing Q(?:Rect|Region)\(\d+,\d+ (\d+)x(\d+)\)")
USABLE = re.compile(r"^\s*(\d+\.\d+) velmora\.startup UsersListScreen: the chats list painted its rows")
GIVE_UP_SECONDS = 120.0


def memory_mib(pid, field):
    """A memory figure of /proc/<pid>/status: "VmRSS" (resident now) or "VmHWM" (its peak)."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return float("nan")


def run_once(command, env, usable_mark=True):
    """Returns a dict: the first flush (ms, MiB, flushed size), the usable screen
    (ms, MiB; NaN without usable_mark) and the resident memory and its peak
    SETTLE_SECONDS after the later of the two."""
    env = dict(env)
    env["QT_QPA_PLATFORM"] = "offscreen"
    env["QT_LOGGING_RULES"] = "qt.widgets.painting=true;velmora.startup.info=true"
    # %{time boot} is CLOCK_MONOTONIC, the clock of time.monotonic().
    env["QT_MESSAGE_PATTERN"] = "%{time boot} %{category} %{message}"
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    result = {"first": None, "first_rss": float("nan"), "size": None,
              "usable": float("nan"), "usable_rss": float("nan")}
    try:
        for raw in process.stderr:
            line = raw.decode(errors="replace")
            match = FLUSH.match(line)
            if match and result["first"] is None:
                result["first_rss"] = memory_mib(process.pid, "VmRSS")
                result["first"] = (float(match.group(1)) - start) * 1000.0
                result["size"] = (int(match.group(2)), int(match.group(3)))
            match = USABLE.match(line)
            if match:
                result["usable_rss"] = memory_mib(process.pid, "VmRSS")
                result["usable"] = (float(match.group(1)) - start) * 1000.0
            if result["first"] is not None and (not usable_mark or result["usable"] == result["usable"]):
                break
            if time.monotonic() - start > GIVE_UP_SECONDS:
                break
        if result["first"] is None:
            raise RuntimeError(f"{command[0]} ended without painting a frame")
        if usable_mark and result["usable"] != result["usable"]:
            raise RuntimeError(f"{command[0]} never painted the home list's rows")
        # Keep draining the log so the program never blocks on it.
        deadline = time.monotonic() + SETTLE_SECONDS
        os.set_blocking(process.stderr.fileno(), False)
        while time.monotonic() < deadline:
            process.stderr.read()
            time.sleep(0.05)
        result["settled_rss"] = memory_mib(process.pid, "VmRSS")
        result["peak"] = memory_mib(process.pid, "VmHWM")
    finally:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return result


def start_test_server(program, user_file):
    """Starts the local test server on a free loopback port with a signed-up
    user (written to user_file); returns it and its address."""
    port_file = tempfile.NamedTemporaryFile(prefix="velmora-startup-port-", delete=False)
    port_file.close()
    process = subprocess.Popen([program, "--port-file", port_file.name, "--user", "bench",
                                "--user-file", user_file], stdout=subprocess.DEVNULL)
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
    root = tempfile.mkdtemp(prefix="velmora-startup-")
    user_file = os.path.join(root, "user")
    server_process, server_url = start_test_server(server, user_file)

    # Two homes that share the session's key store, hence the box key and the
    # login token; each is signed in as the test server's user.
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
        for env in envs.values():
            subprocess.run([fill, "--session", user_file], env=env, check=True)
        # The first start makes the key; then the full box gets its records.
        size = run_once([app], envs["empty"])["size"]
        subprocess.run([fill, os.path.join(homes["full"], "Documents"), str(records)], env=envs["full"], check=True)
        width, height = size if size else (800, 600)
        commands = {
            "app, empty box": ([app], envs["empty"], True),
            f"app, {records} records": ([app], envs["full"], True),
            "bare Qt window": ([bare, str(width), str(height)], envs["empty"], False),
        }
        results = {name: [] for name in commands}
        for _ in range(rounds):
            for name, (command, env, usable_mark) in commands.items():
                results[name].append(run_once(command, env, usable_mark))
    finally:
        shutil.rmtree(root, ignore_errors=True)
        server_process.terminate()
        server_process.wait(timeout=10)

    def median(name, key):
        return statistics.median(r[key] for r in results[name])

    def ms(value):
        return "-" if value != value else f"{value:.0f} ms"

    def mib(value):
        return "-" if value != value else f"{value:.1f} MiB"

    print(f"startup_bench: {rounds} interleaved rounds, offscreen, window {width}x{height}, medians")
    print(f"{'':24} {'first frame':>12} {'RSS at it':>10} {'home list':>10} {'RSS at it':>10}"
          f" {f'RSS {SETTLE_SECONDS:.0f} s on':>10} {'peak RSS':>10}")
    for name, (_, _, usable_mark) in commands.items():
        print(f"{name:24} {ms(median(name, 'first')):>12} {mib(median(name, 'first_rss')):>10}"
              f" {ms(median(name, 'usable')):>10} {mib(median(name, 'usable_rss')):>10}"
              f" {mib(median(name, 'settled_rss')):>10} {mib(median(name, 'peak')):>10}")
    full = f"app, {records} records"
    print("(first frame: the splash; home list: the chats list painted with its rows, the first usable screen;"
          f" RSS {SETTLE_SECONDS:.0f} s on and peak RSS: {SETTLE_SECONDS:.0f} s after the home list)")
    print(f"ratio first frame full/empty = {median(full, 'first') / median('app, empty box', 'first'):.2f}"
          "  (target <= 1.25)")
    print(f"ratio first frame empty/bare = {median('app, empty box', 'first') / median('bare Qt window', 'first'):.2f}"
          "  (target <= 1.50)")
    print(f"ratio home list full/empty = {median(full, 'usable') / median('app, empty box', 'usable'):.2f}")
    print(f"RSS at the first usable screen with {records} records = {median(full, 'usable_rss'):.1f} MiB"
          "  (target <= 130)")
    print(f"peak RSS of the start with {records} records = {median(full, 'peak'):.1f} MiB  (target <= 130,"
          " limit 150)")

if __name__ == "__main__":
    main()
