#!/usr/bin/python3
"""What the whole programs cost while nothing, or little, happens: CPU and wake-ups a second.

Each program runs with a home, runtime folder, session bus and virtual display of its own. After
a settling time, the voluntary and involuntary context switches of all its threads
(/proc/PID/task/*/status) and its CPU time (/proc/PID/stat) are counted over a window. The
emulated trackers' driver threads ("emulated unit", and "replay" for a recording played as
trackers) are the devices, not the program: their wake-ups are counted apart (CPU includes them).
A window is hidden as a user hides it: the close button, which hides it to the tray a status
notifier watcher on the session bus stands for.

    bench/idle.py [--build build] [--seconds 10] [--settle 3] [--only ROW]... [--threads]

Prints a Markdown table, one row per program and state; --only (repeatable) measures just the
rows named: bridge, bridge-streaming, window, window-hidden, window-streaming, demo. For
window-streaming, vantorel-bridge first records one emulated tracker streaming at 100 Hz, which
the demonstration then replays, again and again, in its shown window. --threads adds, after the
table, the wake-ups a second of every thread that woke in each row, by the thread's name.
"""

import argparse
import ctypes
import ctypes.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")
ROWS = ["bridge", "bridge-streaming", "window", "window-hidden", "window-streaming", "demo"]      # the names --only takes
WATCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "desktop", "status_notifier_watcher.py")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])     # utime, stime


# The emulated trackers' driver threads and a replayed recording's: the devices, not the program,
# even where the two share a process (the demonstration, vantorel-bridge --simulate).
DEVICE_THREADS = ("emulated unit", "replay")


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
        self.processes.append(subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"],
                                               pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.close(write)
        with os.fdopen(read) as f:
            self.display = ":" + f.readline().strip()

        # JUCE uses the window manager's atoms only where they exist, as on any desktop; the
        # server keeps them (-noreset) once made.
        with XDisplay(self.display) as x:
            for atom in (b"WM_PROTOCOLS", b"WM_DELETE_WINDOW", b"WM_TAKE_FOCUS", b"_NET_WM_PING", b"WM_CHANGE_STATE", b"WM_STATE"):
                x.atom(atom)

        self.bus = "unix:path=" + os.path.join(self.runtime, "bus")
        self.processes.append(subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--address=" + self.bus],
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        deadline = time.monotonic() + 10
        while not os.path.exists(os.path.join(self.runtime, "bus")):
            if time.monotonic() > deadline:
                raise RuntimeError("the session bus never came up")
            time.sleep(0.05)

    def start_tray(self):
        """A status notifier watcher on the session bus, as a panel runs: the close button then
        hides the window to the tray instead of minimising it."""
        out = open(os.path.join(self.home, "watcher.txt"), "w+")
        self.processes.append(subprocess.Popen(["/usr/bin/python3", WATCHER], env=self.environment(False), stdout=out,
                                               stderr=subprocess.STDOUT))
        self.watcher_output = out.name
        self.wait_for_watcher('"watching"', "the status notifier watcher never came up")

    def wait_for_watcher(self, event, failure):
        deadline = time.monotonic() + 20
        while event not in open(self.watcher_output).read():
            if time.monotonic() > deadline:
                raise RuntimeError(failure)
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


def visible_windows(session, pid):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=session.environment(True),
                          capture_output=True, text=True).stdout.split()


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class XDisplay:
    """A connection to an X display through libX11, for the little the script asks of it."""

    x11 = None

    def __init__(self, name):
        if XDisplay.x11 is None:
            x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
            x11.XOpenDisplay.restype = ctypes.c_void_p
            x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
            x11.XInternAtom.restype = ctypes.c_ulong
            x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
            x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
            x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
            XDisplay.x11 = x11
        self.display = XDisplay.x11.XOpenDisplay(name.encode())
        if not self.display:
            raise RuntimeError(f"no connection to the display {name}")

    def __enter__(self):
        return self

    def __exit__(self, *_):
        XDisplay.x11.XCloseDisplay(self.display)       # flushes what was sent

    def atom(self, name):
        return XDisplay.x11.XInternAtom(self.display, name, False)

    def press_close_button(self, window):
        """Sends the window what a window manager sends when its close button is pressed."""
        event = XEvent()
        event.xclient.type = 33     # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = self.atom(b"WM_PROTOCOLS")
        event.xclient.format = 32
        event.xclient.data[0] = self.atom(b"WM_DELETE_WINDOW")
        XDisplay.x11.XSendEvent(self.display, window, False, 0, ctypes.byref(event))


def hide_window(session, pid):
    """Presses the window's close button once it shows and its tray icon is registered."""
    deadline = time.monotonic() + 20
    while not (found := visible_windows(session, pid)):
        if time.monotonic() > deadline:
            raise RuntimeError("the window never showed")
        time.sleep(0.1)
    session.wait_for_watcher('"registered"', "the tray icon never registered")
    with XDisplay(session.display) as x:
        for window in found:
            x.press_close_button(int(window))
    while visible_windows(session, pid):
        if time.monotonic() > deadline:
            raise RuntimeError("the close button never hid the window")
        time.sleep(0.1)


def measure(program, arguments, display, hidden, settle, seconds):
    session = Session()
    try:
        env = session.environment(display)
        if hidden:
            session.start_tray()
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
            device = sum(n for t, n in woke.items() if names.get(t) in DEVICE_THREADS)
            program = sum(woke.values()) - device
            main = woke.get(str(p.pid), 0)
            threads = sorted(((names.get(t, "?"), n / elapsed) for t, n in woke.items() if n), key=lambda x: -x[1])
            return 100.0 * (after_cpu - before_cpu) / TICKS / elapsed, program / elapsed, main / elapsed, device / elapsed, threads
        finally:
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
    finally:
        session.close()


def record_one_tracker(bridge, path, seconds=3):
    """A recording of one emulated tracker streaming at 100 Hz, made by vantorel-bridge."""
    session = Session()
    try:
        p = subprocess.Popen([bridge, "--simulate", "1", "--rate", "100", "--record", path], env=session.environment(False),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(seconds)
        p.send_signal(signal.SIGTERM)
        if p.wait(10) != 0 or not os.path.getsize(path):
            raise RuntimeError("vantorel-bridge made no recording")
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
    parser.add_argument("--threads", action="store_true", help="also list what each thread that woke costs")
    options = parser.parse_args()

    src = os.path.join(os.path.abspath(options.build), "src")
    scratch = tempfile.mkdtemp(prefix="vantorel-idle-recording-")
    recording = os.path.join(scratch, "one-tracker.csv")
    rows = {
        "bridge": ("`vantorel-bridge`, no tracker", os.path.join(src, "vantorel-bridge"), [], False, False),
        "bridge-streaming": ("`vantorel-bridge --simulate 1 --rate 100`, one tracker streaming", os.path.join(src, "vantorel-bridge"),
                             ["--simulate", "1", "--rate", "100"], False, False),
        "window": ("`Vantorel`, no tracker, window shown", os.path.join(src, "Vantorel"), [], True, False),
        "window-hidden": ("`Vantorel`, no tracker, window hidden to the tray", os.path.join(src, "Vantorel"), [], True, True),
        "window-streaming": ("demonstration replaying one tracker streaming at 100 Hz, window shown", os.path.join(src, "demo", "VantorelDemo"),
                             ["--replay", recording, "--loop"], True, False),
        "demo": ("demonstration, two trackers streaming, window hidden", os.path.join(src, "demo", "VantorelDemo"), [], True, True),
    }

    if not options.only or "window-streaming" in options.only:
        record_one_tracker(os.path.join(src, "vantorel-bridge"), recording)

    by_thread = []
    print("| program, state | CPU | wake-ups a second | main thread | emulated trackers' own |")
    print("|---|---|---|---|---|")
    for key, (name, program, arguments, display, hidden) in rows.items():
        if options.only and key not in options.only:
            continue
        cpu, woke, main_thread, device, threads = measure(program, arguments, display, hidden, options.settle, options.seconds)
        print(f"| {name} | {cpu:.2f}% | {figure(woke)} | {figure(main_thread)} | {figure(device) if device else '-'} |")
        by_thread.append((name, threads))
        sys.stdout.flush()
    shutil.rmtree(scratch, ignore_errors=True)

    if options.threads:
        for name, threads in by_thread:
            print(f"\n{name}, wake-ups a second by thread:")
            for thread, rate in threads:
                print(f"    {thread:<20} {figure(rate)}")


if __name__ == "__main__":
    main()
