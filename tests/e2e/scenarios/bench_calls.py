#!/usr/bin/env python3
"""Figures, not a test: Gliederwerk.exe's COM binding against the floor, side by side.

For parts of 1,000 open bodies (50 bodies x 20) and 200 (10 x 20), with AS_,
DS_, 1., 2. and other body names, it converts the part with Gliederwerk.exe
and with floor-client.exe against fake-catia.exe under Wine, the two clients
alternating, three runs each, and prints per open body the median wall time
of the conversion and the IDispatch calls the server counted, with the ratio
exe / floor. The floor client makes exactly the member calls of the
in-process call log (gliederwerk-sim on the same fixture), each DISPID looked
up once per interface, no type information read and no box shown: what any
late-bound client must ask at least.

Every process runs on one CPU (taskset -c N: the wineserver, the fake server,
the client, the box driver and what Wine starts from them), because on this
kind of machine a cross-process call that wakes a process on another CPU is
slow and free-running figures swing by a factor of two from run to run.

    tests/e2e/wine_env.sh build/windows -- python3 tests/e2e/scenarios/bench_calls.py \\
        --build build/windows --sim build/linux/gliederwerk-sim

Exit 1 when a run fails or a served call log differs from the in-process one.
"""

from __future__ import annotations

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
import run_scenario  # noqa: E402

DEFAULT_SIZES = ["50x20", "10x20"]

TIME_NOTE = (
    "Wall time of the conversion: from the start of the first IDispatch call the fake server "
    "serves (Invoke, GetIDsOfNames, GetTypeInfo, GetTypeInfoCount) after the calls made before "
    "the info box (the heal's two reads) to the end of the last, on the server's performance "
    "counter, for both clients alike. Wine start-up, the attach, the heal and, for "
    "Gliederwerk.exe, the info box and its OK answer come before that call; the last "
    "releases and the exit come after the last. IDispatch calls in all: Invoke + GetIDsOfNames + "
    "GetTypeInfo + GetTypeInfoCount + calls on type information, from the server's counters. "
    "Medians of the runs; the ratio is that of the medians.")


class BenchError(Exception):
    pass


def make_fixture(bodies: int, open_bodies: int) -> dict:
    prefixes = ["AS_", "DS_", "1.", "2.", ""]
    part_bodies = [{"name": "PartBody", "openBodies": []}]
    for b in range(bodies):
        name = "%sKoerper%02d" % (prefixes[b % len(prefixes)], b + 1)
        part_bodies.append({"name": name, "openBodies": [
            {"name": "Offen%02d_%02d" % (b + 1, k + 1),
             "elements": ["Skizze.%d" % (k + 1), "Flaeche.%d" % (k + 1)]}
            for k in range(open_bodies)]})
    return {"activeDocument": "Gross.CATPart",
            "documents": [{"name": "Gross.CATPart", "type": "PartDocument",
                           "part": {"bodies": part_bodies}}]}


@dataclass
class Tools:
    build: Path
    sim: Path
    pin: list[str]
    cpu: int
    checked: int = 0  # the most Wine processes seen pinned at once

    @property
    def server(self) -> Path:
        return self.build / "tools" / "fake-catia" / "fake-catia.exe"

    @property
    def floor(self) -> Path:
        return self.build / "bench" / "win" / "floor-client.exe"

    @property
    def exe(self) -> Path:
        return self.build / "app" / "win" / "Gliederwerk.exe"

    @property
    def driver(self) -> Path:
        return self.build / "tests" / "e2e" / "box_driver.exe"


@dataclass
class Part:
    bodies: int
    open_bodies: int
    folder: Path
    fixture: Path = field(init=False)
    in_process_path: Path = field(init=False)
    in_process: dict = field(init=False)
    before_box: int = field(init=False)  # member calls the exe makes before its info box

    @property
    def count(self) -> int:
        return self.bodies * self.open_bodies


def in_process_run(tools: Tools, part: Part) -> None:
    """The oracle: the call log of gliederwerk-sim on the part, kept for the floor client."""
    part.folder.mkdir(parents=True, exist_ok=True)
    part.fixture = part.folder / "fixture.json"
    part.fixture.write_text(json.dumps(make_fixture(part.bodies, part.open_bodies)),
                            encoding="utf-8")
    done = subprocess.run([*tools.pin, str(tools.sim), str(part.fixture), "--answers", "ok",
                           "--json"], capture_output=True, timeout=600)
    if done.returncode != 0:
        raise BenchError("gliederwerk-sim failed: %s" % done.stderr.decode("utf-8", "replace"))
    part.in_process_path = part.folder / "in-process.json"
    part.in_process_path.write_bytes(done.stdout)
    part.in_process = json.loads(done.stdout.decode("utf-8"))
    if part.in_process["outcome"] != "converted":
        raise BenchError("the in-process run did not convert: %s" % part.in_process["outcome"])
    # Gliederwerk.exe heals CATIA's display before its info box: the calls
    # before the first ActiveDocument stay out of the span, for both clients.
    members = [c["member"] for c in part.in_process["calls"]]
    if "ActiveDocument" not in members:
        raise BenchError("the in-process run never asked for the active document")
    part.before_box = members.index("ActiveDocument")


def pin_wineserver(tools: Tools) -> None:
    """Restarts the prefix's wineserver on the CPU, kept alive for every run.

    What Wine runs of the prefix goes first (the desktop that wine_env.sh
    starts in the background may still be starting, and would bring an
    unpinned wineserver back); what Wine starts later comes from pinned
    processes and inherits their CPU.
    """
    for attempt in range(3):
        subprocess.run(["wineserver", "-k"], capture_output=True, timeout=60)
        subprocess.run(["wineserver", "-w"], capture_output=True, timeout=60)
        time.sleep(0.5)
        left = wine_processes()
        if not left:
            break
        # A process caught starting while its wineserver went can hang on in
        # the prefix without one; it is ours (the prefix is this build's).
        for pid, _, _ in left:
            try:
                os.kill(pid, signal.SIGTERM if attempt == 0 else signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(1.0)
    left = wine_processes()
    if left:
        raise BenchError("Wine processes of the prefix keep running: %s"
                         % "; ".join("%d %s" % (pid, cmd) for pid, cmd, _ in left))
    # It goes into the background once it serves; its output must not hold a
    # pipe of ours open.
    done = subprocess.run([*tools.pin, "wineserver", "-p"], stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    if done.returncode != 0:
        raise BenchError("taskset -c %d wineserver -p: exit code %d" % (tools.cpu, done.returncode))
    check_pinned(tools)


def wine_processes() -> list[tuple[int, str, set[int]]]:
    """The processes of this Wine prefix: pid, command, the CPUs it may run on."""
    prefix = os.environ["WINEPREFIX"].encode()
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if not os.path.basename(os.readlink(entry / "exe")).startswith("wine"):
                continue
            env = (entry / "environ").read_bytes().split(b"\0")
            if b"WINEPREFIX=" + prefix not in env:
                continue
            allowed = os.sched_getaffinity(int(entry.name))
            command = (entry / "cmdline").read_bytes().split(b"\0")[0].decode("utf-8", "replace")
        except (OSError, ProcessLookupError):
            continue  # gone meanwhile, or not ours
        found.append((int(entry.name), command, allowed))
    return found


def check_pinned(tools: Tools) -> None:
    processes = wine_processes()
    stray = ["%d %s on %s" % (pid, command, sorted(allowed))
             for pid, command, allowed in processes if allowed != {tools.cpu}]
    if stray:
        raise BenchError("Wine processes off CPU %d: %s" % (tools.cpu, "; ".join(stray)))
    tools.checked = max(tools.checked, len(processes))


class Server:
    """fake-catia.exe on the part, pinned, from "ready" to "stop" and its report."""

    def __init__(self, tools: Tools, part: Part, out: Path):
        self.report_path = out / "server-report.json"
        self.report_path.unlink(missing_ok=True)
        err = open(out / "server.stderr.txt", "wb")
        self.proc = subprocess.Popen(
            [*tools.pin, "wine", str(tools.server), str(part.fixture), "--report",
             str(self.report_path), "--span-leaves-out", str(part.before_box)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err)
        err.close()
        self.reader = run_scenario.LineReader(self.proc.stdout, out / "server.stdout.txt")
        if not self.reader.wait_for("ready", 60.0):
            self.stop()
            raise BenchError("the server did not print 'ready' (see %s)" % out)

    def stop(self) -> dict | None:
        try:
            self.proc.stdin.write(b"stop\n")
            self.proc.stdin.close()
        except OSError:
            pass
        code = _end(self.proc, 60.0)
        self.reader.close()
        if code != 0 or not self.report_path.exists():
            return None
        return json.loads(self.report_path.read_text(encoding="utf-8"))


def _end(proc: subprocess.Popen, timeout_s: float) -> int | None:
    """Waits for proc; kills it after timeout_s (then None)."""
    try:
        return proc.wait(timeout=timeout_s)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(timeout=10)
        return None


def run_exe(tools: Tools, part: Part, out: Path, timeout_s: float) -> float:
    """Gliederwerk.exe: its info box answered OK, then left alone until it ends.

    Returns the seconds from just before the OK answer to its end. Nothing polls for boxes
    during the conversion: a box driver started meanwhile would take the CPU
    from the run; a box that ends the run shows as a timeout instead.
    """
    driver = run_scenario.Driver(tools.driver, tools.exe.name, tools.pin)
    with open(out / "client.stdout.txt", "wb") as o, open(out / "client.stderr.txt", "wb") as e:
        exe = subprocess.Popen([*tools.pin, "wine", str(tools.exe)], stdin=subprocess.DEVNULL,
                               stdout=o, stderr=e)
    try:
        box = None
        deadline = time.monotonic() + 60.0
        while box is None and exe.poll() is None and time.monotonic() < deadline:
            box = driver.wait(2.0)
        if box is None:
            raise BenchError("Gliederwerk.exe showed no info box")
        check_pinned(tools)
        answered = time.monotonic()
        press = driver.press("OK")
        if press["exit_code"] != 0:
            raise BenchError("pressing OK failed: %s" % press["stderr"])
        try:
            exe.wait(timeout=timeout_s)
        except subprocess.TimeoutExpired:
            box = driver.wait(1.0)
            raise BenchError("Gliederwerk.exe did not end within %.0f s%s" % (
                timeout_s, "; it shows: %r" % box.get("text") if box else ""))
        return time.monotonic() - answered
    finally:
        _end(exe, 0)


def run_floor(tools: Tools, part: Part, out: Path, timeout_s: float) -> float:
    """floor-client.exe on the in-process report; returns its seconds from start to end."""
    started = time.monotonic()
    with open(out / "client.stdout.txt", "wb") as o, open(out / "client.stderr.txt", "wb") as e:
        floor = subprocess.Popen([*tools.pin, "wine", str(tools.floor), str(part.in_process_path)],
                                 stdin=subprocess.DEVNULL, stdout=o, stderr=e)
    code = _end(floor, timeout_s)
    if code != 0:
        raise BenchError("floor-client.exe %s: %s" % (
            "did not end" if code is None else "exit code %d" % code,
            (out / "client.stderr.txt").read_text(encoding="utf-8", errors="replace").strip()))
    return time.monotonic() - started


def measure(tools: Tools, part: Part, client: str, run: int) -> dict:
    out = part.folder / ("%s-%d" % (client, run))
    out.mkdir(parents=True, exist_ok=True)
    timeout_s = 60.0 + 0.3 * part.count
    server = Server(tools, part, out)
    try:
        if client == "exe":
            client_s = run_exe(tools, part, out, timeout_s)
        else:
            client_s = run_floor(tools, part, out, timeout_s)
        check_pinned(tools)
    finally:
        report = server.stop()
    if report is None:
        raise BenchError("the server ended badly or wrote no report (see %s)" % out)
    if report["calls"] != part.in_process["calls"]:
        raise BenchError("%s: the served call log differs from the in-process one (see %s)"
                         % (client, out))
    span_ms = report["servedSpanMs"]
    # The span lies inside what the runner saw of the client; longer, it would
    # have begun before the OK answer, and so hold the box.
    if span_ms > client_s * 1000:
        raise BenchError("%s: the server's span (%.0f ms) is longer than the run (%.0f ms)"
                         % (client, span_ms, client_s * 1000))
    return {"span_ms": span_ms, "client_s": client_s, "counters": report["counters"]}


ROWS = [
    # (label, counter names summed), per open body
    ("IDispatch calls in all",
     ["Invoke", "GetIDsOfNames", "GetTypeInfo", "GetTypeInfoCount", "typeInfo"]),
    ("Invoke (member calls)", ["Invoke"]),
    ("GetIDsOfNames", ["GetIDsOfNames"]),
    ("GetTypeInfo", ["GetTypeInfo"]),
    ("GetTypeInfoCount", ["GetTypeInfoCount"]),
    ("calls on type information", ["typeInfo"]),
    ("QueryInterface (COM runtime's too)", ["QueryInterface"]),
]


def ratio(a: float, b: float) -> str:
    return "%.2f" % (a / b) if b > 0 else "–"


def table(part: Part, runs: dict[str, list[dict]]) -> list[str]:
    n = part.count
    lines = ["### %s open bodies (%d bodies × %d)" % ("{:,}".format(n), part.bodies,
                                                       part.open_bodies), "",
             "| per open body | Gliederwerk.exe | floor | exe / floor |",
             "|---|---:|---:|---:|"]
    ms = {c: statistics.median(r["span_ms"] for r in runs[c]) / n for c in runs}
    lines.append("| wall time of the conversion, ms | %.2f | %.2f | %s |"
                 % (ms["exe"], ms["floor"], ratio(ms["exe"], ms["floor"])))
    for label, names in ROWS:
        v = {c: statistics.median(sum(r["counters"][k] for k in names) for r in runs[c]) / n
             for c in runs}
        lines.append("| %s | %.2f | %.2f | %s |" % (label, v["exe"], v["floor"],
                                                    ratio(v["exe"], v["floor"])))
    lines.append("")
    lines.append("Runs, wall time per open body in ms: Gliederwerk.exe %s; floor %s. The "
                 "in-process call log has %.2f member calls per open body (%d in all)." % (
                     ", ".join("%.2f" % (r["span_ms"] / n) for r in runs["exe"]),
                     ", ".join("%.2f" % (r["span_ms"] / n) for r in runs["floor"]),
                     len(part.in_process["calls"]) / n, len(part.in_process["calls"])))
    return lines


def quietest_cpu() -> int:
    """Of the CPUs this process may use, the one least busy over a short sample."""
    def busy() -> dict[int, int]:
        ticks = {}
        for line in Path("/proc/stat").read_text().splitlines():
            name, *fields = line.split()
            if name.startswith("cpu") and name[3:].isdigit():
                values = [int(v) for v in fields]
                ticks[int(name[3:])] = sum(values) - values[3] - values[4]  # minus idle, iowait
        return ticks

    allowed = os.sched_getaffinity(0)
    before = busy()
    time.sleep(1.0)
    after = busy()
    # Ties go to the highest number: CPU 0 takes most of the interrupts.
    return min(allowed, key=lambda cpu: (after.get(cpu, 0) - before.get(cpu, 0), -cpu))


def parse_size(text: str) -> tuple[int, int]:
    bodies, _, open_bodies = text.partition("x")
    try:
        size = int(bodies), int(open_bodies)
    except ValueError:
        raise argparse.ArgumentTypeError("a size is BODIESxOPEN_BODIES, e.g. 50x20")
    if min(size) < 1:
        raise argparse.ArgumentTypeError("a size needs at least one body and open body")
    return size


def wine_version() -> str:
    try:
        return subprocess.run(["wine", "--version"], capture_output=True,
                              timeout=30).stdout.decode().strip()
    except (OSError, subprocess.TimeoutExpired):
        return "wine"


def main(argv: list[str] | None = None) -> int:
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", type=Path, required=True)
    p.add_argument("--sim", type=Path, default=os.environ.get("GLIEDERWERK_SIM_EXE"))
    p.add_argument("--size", type=parse_size, action="append",
                   help="BODIESxOPEN_BODIES per body; default %s" % " and ".join(DEFAULT_SIZES))
    p.add_argument("--runs", type=int, default=3, help="runs of each client per size")
    p.add_argument("--cpu", type=int,
                   help="the CPU for every process; default the least busy one at the start")
    a = p.parse_args(argv)
    if not run_scenario.in_wine_env("bench"):
        return 2
    if shutil.which("taskset") is None or a.sim is None:
        print("bench: needs taskset (util-linux) and --sim", file=sys.stderr)
        return 2
    cpu = a.cpu if a.cpu is not None else quietest_cpu()
    build = a.build.resolve()
    tools = Tools(build=build, sim=a.sim.resolve(), pin=["taskset", "-c", str(cpu)], cpu=cpu)
    sizes = a.size or [parse_size(s) for s in DEFAULT_SIZES]
    out = build / "bench-calls"
    parts = [Part(b, o, out / ("%dx%d" % (b, o))) for b, o in sizes]

    results: dict = {}
    try:
        for part in parts:
            in_process_run(tools, part)
        pin_wineserver(tools)
        for part in parts:
            runs: dict[str, list[dict]] = {"exe": [], "floor": []}
            for run in range(1, a.runs + 1):
                for client in ("exe", "floor"):
                    runs[client].append(measure(tools, part, client, run))
            results[part.folder.name] = runs
    except BenchError as error:
        print("bench: %s" % error)
        return 1
    (out / "results.json").write_text(json.dumps(results, indent=2) + "\n", encoding="utf-8")

    print("Gliederwerk.exe against the floor client under %s, side by side: %d runs each, the "
          "clients alternating, every process pinned to CPU %d (up to %d Wine processes of the "
          "prefix at once, each checked)." % (wine_version(), a.runs, cpu, tools.checked))
    print()
    for part in parts:
        print("\n".join(table(part, results[part.folder.name])))
        print()
    print(TIME_NOTE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
