#!/usr/bin/python3
"""What the whole programs cost while nothing, or little, happens: CPU and wake-ups a second.

Each program runs with a home, runtime folder, session bus and virtual display of its own. After
a settling time, the voluntary and involuntary context switches of all its threads
(/proc/PID/task/*/status) and its CPU time (/proc/PID/stat) are counted over a window. The
emulated trackers' driver threads ("emulated unit") are the devices, not the program: their
wake-ups are counted apart (CPU includes them).

    bench/idle.py [--build build] [--seconds 10] [--settle 3] [--only ROW]...

Prints a Markdown table, one row per program and state; --only (repeatable) measures just the
rows named: bridge, bridge-streaming, window, window-hidden, demo.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")
ROWS = ["bridge", "bridge-streaming", "window", "window-hidden", "demo"]      # the names --only takes


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])     # utime, stime


# The emulated trackers' driver threads: the devices, not the program, even where the two share
# a process (the demonstration, vantorel-bridge --simulate).
DEVICE_THREAD = "emulated unit"


def switches(pid):
    """Context switches of every thread, keyed by thread id, and the names of the threads."""
    counts, names = {}, {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                total = 0
                for line in f:
                    if line.startswith("Name:"):
                        names[tid] = line.split(None, 1)[1].strip()
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
                counts[tid] = total
        except FileNotFoundError:
            pass        # the thread ended meanwhile
    return counts, names


class Session:
    """A home, runtime folder, session bus and X display of the benchmark's own."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="vantorel-idle-")
        self.runtime = os.path.join(self.home, "run")
        os.mkdir(self.runtime, 0o700)
        self.processes = []

        read, write = os.pipe()
        self.processes.append(subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                               pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.close(write)
        with os.fdopen(read) as f:
            self.display = ":" + f.readline().strip()

        self.bus = "unix:path=" + os.path.join(self.runtime, "bus")
        self.processes.append(subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--address=" + self.bus],
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        deadline = time.monotonic() + 10
        while not os.path.exists(os.path.join(self.runtime, "bus")):
            if time.monotonic() > deadline:
                raise RuntimeError("the session bus never came up")
            time.sleep(0.05)

    def environment(self, display):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   DBUS_SESSION_BUS_ADDRESS=self.bus)
        if display:
            env["DISPLAY"] = self.display
        return env

    def close(self):
        for p in reversed(self.processes):
            p.terminate()
            p.wait()
        shutil.rmtree(self.home, ignore_errors=True)


def hide_window(session, pid):
    """Unmaps the program's window, as a desktop does when it is hidden."""
    env = session.environment(True)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                               capture_output=True, text=True).stdout.split()
        if found:
            for window in found:
                subprocess.run(["xdotool", "windowunmap", window], env=env, check=True)
            return
        time.sleep(0.1)
    raise RuntimeError("the window never showed")


def measure(program, arguments, display, hidden, settle, seconds):
    session = Session()
    try:
        env = session.environment(display)
        with open(os.path.join(session.home, "output.txt"), "w") as out:
            p = subprocess.Popen([program] + arguments, env=env, stdout=out, stderr=subprocess.STDOUT)
        try:
            if hidden:
                hide_window(session, p.pid)
            time.sleep(settle)

            before_cpu, (before, _) = cpu_ticks(p.pid), switches(p.pid)
            start = time.monotonic()
            time.sleep(seconds)
            after_cpu, (after, names) = cpu_ticks(p.pid), switches(p.pid)
            elapsed = time.monotonic() - start

            if p.poll() is not None:
                raise RuntimeError(f"{program} ended early")

            # A thread that came meanwhile counts from zero; one that went is not counted.
            woke = {t: after[t] - before.get(t, 0) for t in after}
            device = sum(n for t, n in woke.items() if names.get(t) == DEVICE_THREAD)
            program = sum(woke.values()) - device
            main = woke.get(str(p.pid), 0)
            return 100.0 * (after_cpu - before_cpu) / TICKS / elapsed, program / elapsed, main / elapsed, device / elapsed
        finally:
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
    finally:
        session.close()


def figure(per_second):
    """A rate to one decimal while it is small, where a whole number would hide the difference."""
    return f"{per_second:.1f}" if per_second < 10 else f"{per_second:,.0f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--settle", type=float, default=3.0)
    parser.add_argument("--only", action="append", choices=ROWS, help="measure only this row (repeatable)")
    options = parser.parse_args()

    src = os.path.join(os.path.abspath(options.build), "src")
    rows = {
        "bridge": ("`vantorel-bridge`, no tracker", os.path.join(src, "vantorel-bridge"), [], False, False),
        "bridge-streaming": ("`vantorel-bridge --simulate 1 --rate 100`, one tracker streaming", os.path.join(src, "vantorel-bridge"),
                             ["--simulate", "1", "--rate", "100"], False, False),
        "window": ("`Vantorel`, no tracker, window shown", os.path.join(src, "Vantorel"), [], True, False),
        "window-hidden": ("`Vantorel`, no tracker, window hidden (unmapped)", os.path.join(src, "Vantorel"), [], True, True),
        "demo": ("demonstration, two trackers streaming, window hidden", os.path.join(src, "demo", "VantorelDemo"), [], True, True),
    }

    print("| program, state | CPU | wake-ups a second | main thread | emulated trackers' own |")
    print("|---|---|---|---|---|")
    for key, (name, program, arguments, display, hidden) in rows.items():
        if options.only and key not in options.only:
            continue
        cpu, woke, main_thread, device = measure(program, arguments, display, hidden, options.settle, options.seconds)
        print(f"| {name} | {cpu:.2f}% | {figure(woke)} | {figure(main_thread)} | {figure(device) if device else '-'} |")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
