#!/usr/bin/env python3
"""Runs one end-to-end scenario of a Windows exe under Wine and records what it showed.

Needs the environment of wine_env.sh (WINEPREFIX, DISPLAY); for example:
    tests/e2e/wine_env.sh build/windows -- python3 tests/e2e/run_scenario.py \
        --driver build/windows/tests/e2e/box_driver.exe \
        --exe build/windows/app/win/Gliederwerk.exe \
        --server 'build/windows/tools/fake-catia/fake-catia.exe f.json --report r.json' \
        --server-report r.json --answer OK --answer Cancel --out out/scenario1

Steps: start the server (if any) and wait for its "ready" line; start the exe;
for each answer: wait for the exe's next message box, record it (box driver
JSON), screenshot it, answer it; then wait for the exe to end while watching
for boxes that were not expected; send "stop" to the server and wait for it.
Every wait has a timeout; a hung process is killed and the run fails.

With --second-at N the same exe (or --second-exe) is started a second time while the first
waits at its N-th box, before that box is answered: the second one's boxes
(told apart from the first's by their process id) are answered with
--second-answer, it must end by itself, and then the first goes on. The
result records it under "second".

With --at-pause second|kill the server (started with --pause-at-call) holds
the exe inside one member call after the exe's box --pause-after was
answered: "second" runs the second start to its end meanwhile, "kill" ends
the exe as the Task Manager does (SIGKILL to its process). Then the server is
told to go on. With --next-answer the exe is started once more against the
same server after the first has ended; the result records it under "next".

With --at-pause second-outlives the second start's question outlives the
first run: while the server holds the first exe, the second start is made and
its box waits unanswered; the server lets the first go on, the first answers
--first-after-pause and ends; the exe is started once more (--next-answer)
until the server holds it at its next pause; only then is the second start's
box answered (--second-answer), and once the second start has ended the
server lets the next run go on to its end.

The result (also written to OUT/result.json) records what happened; whether
the boxes had the right content is for the caller to check. "ok" is true when
the run went as planned: every expected box came, no other box came, the exe
ended by itself, the server started, stopped and wrote its report.

With --launcher the exe is not started here: the launcher (a Windows exe and
its arguments, run under wine) starts it, and the exe is known by its file
name only; whether it still runs is asked of the box driver, and its exit code
is not known here. The result records the launcher's end under "launcher",
with whether it had ended when the exe's first box came.

Wine maps the Linux root to drive Z:, and the processes run in the caller's
working directory (on Z:), so Linux paths in arguments, relative or absolute,
name the same files for the Windows programs as for this runner;
wine_path() gives the explicit Z:\\ form.
"""

from __future__ import annotations

import argparse
import json
import os
import queue
import shlex
import signal
import subprocess
import sys
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable

HERE = Path(__file__).resolve().parent

# A single wine start of the driver takes about 0.3-0.5 s; the margin covers
# a slow machine without letting a broken run hang.
WINE_START_MARGIN_S = 20.0


# What a message box's buttons read on a German Windows (Wine in the German
# locale reads the same), by the button's control id as the box driver names
# it: the buttons of MB_OK, MB_OKCANCEL and MB_YESNO.
GERMAN_CAPTIONS = {"OK": "OK", "Cancel": "Abbrechen", "Yes": "Ja", "No": "Nein"}


def german_captions(buttons: list[str]) -> list[str | None]:
    """The captions that a box with these buttons (driver names) must show."""
    return [GERMAN_CAPTIONS.get(button) for button in buttons]


def shown_captions(box: dict) -> list[str]:
    """A box's button captions as read off the window, without the "&" that
    marks a button's access key ("&Ja" reads "Ja", with the J underlined)."""
    return [caption.replace("&&", "\0").replace("&", "").replace("\0", "&")
            for caption in box.get("captions", [])]


def wine_path(path: str | os.PathLike) -> str:
    """The Windows name of a Linux path under Wine (Z: is the Linux root)."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


@dataclass
class Scenario:
    driver: Path
    exe: Path
    out_dir: Path
    exe_args: list[str] = field(default_factory=list)
    answers: list[str] = field(default_factory=list)
    server: list[str] | None = None  # Windows exe and its arguments, run under wine
    server_report: Path | None = None
    box_timeout_s: float = 20.0  # until each expected box appears
    exit_timeout_s: float = 30.0  # from the last answer until the exe has ended
    ready_timeout_s: float = 60.0  # until the server prints "ready"
    stop_timeout_s: float = 30.0  # from "stop" until the server has ended
    screenshots: bool = True
    # A second start of the exe while the first waits at its box number
    # second_at (1-based), with its own arguments and answers.
    second_at: int | None = None
    second_args: list[str] | None = None  # None: the first one's arguments
    second_answers: list[str] = field(default_factory=list)
    second_exe: Path | None = None  # None: the same exe
    # While the server holds the exe inside a call, after the exe's box number
    # pause_after was answered: "second" (the second start), "kill", or
    # "second-outlives" (the second start's question outlives the first run).
    at_pause: str | None = None
    # second-outlives: the first exe's answers once the server let it go on.
    first_after_pause: list[str] = field(default_factory=list)
    pause_after: int = 1
    pause_timeout_s: float = 60.0  # from that answer until the server has paused
    # A further start of the exe against the same server once the first ended.
    next_answers: list[str] | None = None
    # A Windows exe and its arguments that starts the exe (run under wine);
    # None: the exe is started here, with exe_args.
    launcher: list[str] | None = None
    launcher_timeout_s: float = 30.0  # from the exe's end until the launcher has ended
    # Variables added to the environment of the exe's starts and of the
    # launcher, not of the server or the box driver, e.g. a WINEDLLOVERRIDES
    # that takes a system DLL away from the program under test alone.
    exe_env: dict[str, str] = field(default_factory=dict)
    # Words put before every wine command (the server's, the exe's, the box
    # driver's), e.g. ["taskset", "-c", "3"]; none by default.
    wine_prefix: list[str] = field(default_factory=list)


class Driver:
    """Calls box_driver.exe under wine for the boxes of one exe, optionally
    leaving out those of one process (not_pid, a Windows process id)."""

    def __init__(self, driver: Path, exe_name: str, not_pid: int | None = None,
                 wine_prefix: list[str] | None = None):
        self.driver = str(driver)
        self.exe_name = exe_name
        self.not_pid = not_pid
        self.wine_prefix = list(wine_prefix or [])

    def _run(self, args: list[str], timeout_s: float) -> subprocess.CompletedProcess:
        cmd = [*self.wine_prefix, "wine", self.driver, *args, "--exe", self.exe_name]
        if self.not_pid is not None:
            cmd += ["--not-pid", str(self.not_pid)]
        try:
            return subprocess.run(cmd, capture_output=True, timeout=timeout_s + WINE_START_MARGIN_S)
        except subprocess.TimeoutExpired as e:
            return subprocess.CompletedProcess(cmd, 124, e.stdout or b"", e.stderr or b"")

    def wait(self, timeout_s: float) -> dict | None:
        done = self._run(["wait", "--timeout", str(timeout_s)], timeout_s)
        if done.returncode != 0:
            return None
        return json.loads(done.stdout.decode("utf-8").splitlines()[0])

    def press(self, answer: str, pid: int | None = None, timeout_s: float = 10.0) -> dict:
        """Answers the box of process pid (a box's "pid"), or the first box there is."""
        args = ["press", answer, "--timeout", str(timeout_s)]
        if pid is not None:
            args += ["--pid", str(pid)]
        done = self._run(args, timeout_s)
        out = done.stdout.decode("utf-8").strip()
        result = json.loads(out) if out.startswith("{") else {}
        result["exit_code"] = done.returncode
        result["stderr"] = done.stderr.decode("utf-8", "replace").strip()
        return result

    def running(self) -> int:
        """How many processes of the exe run now; -1 when the driver could not tell."""
        return self._number("running")

    def count(self) -> int:
        """How many boxes the filter finds now; -1 when the driver could not tell."""
        return self._number("count")

    def _number(self, command: str) -> int:
        done = self._run([command], 5.0)
        try:
            return int(done.stdout.decode().strip())
        except ValueError:
            return -1


class Launched:
    """The exe as another process (the launcher) started it, known by its file
    name: it runs while the box driver finds a process of that name. It has
    not ended before it was once seen running, unless the launcher has ended
    (a launcher returns only once the start is done). Stands in for a Popen
    where the harness waits for the exe; its exit code is not known here, and
    it cannot be killed from here (the end of the Wine environment ends it).
    poll() answers 0 once it has ended, as a Popen's would answer an exit code;
    wait() answers None, the exit code it does not know."""

    def __init__(self, driver: Driver, launcher: subprocess.Popen):
        self.driver = driver
        self.launcher = launcher
        self.seen = False
        self.ended = False

    def poll(self) -> int | None:
        if not self.ended:
            if self.driver.running() > 0:
                self.seen = True
            elif self.seen or self.launcher.poll() is not None:
                self.ended = True
        return 0 if self.ended else None

    def wait(self, timeout: float | None = None) -> None:
        deadline = time.monotonic() + (timeout or 0.0)
        while True:
            self.poll()
            if self.ended:
                return None
            if time.monotonic() >= deadline:
                raise subprocess.TimeoutExpired("launched exe", timeout or 0.0)
            time.sleep(0.2)

    def kill(self) -> None:
        pass


def screenshot(path: Path, rect: list[int] | None = None) -> str | None:
    """Screen (or the rect of a box) as PNG; None when the grab failed."""
    cmd = ["bash", str(HERE / "screenshot.sh"), str(path)]
    if rect:
        cmd += [str(v) for v in rect]
    try:
        done = subprocess.run(cmd, capture_output=True, timeout=40)
    except subprocess.TimeoutExpired:
        return None
    return str(path) if done.returncode == 0 and path.exists() else None


class LineReader:
    """Reads a process's stdout lines in a thread, so waits can time out."""

    def __init__(self, stream, log_path: Path):
        self.lines: queue.Queue[str | None] = queue.Queue()
        self._log = open(log_path, "w", encoding="utf-8", errors="replace")
        self._thread = threading.Thread(target=self._pump, args=(stream,), daemon=True)
        self._thread.start()

    def _pump(self, stream) -> None:
        for raw in iter(stream.readline, b""):
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            self._log.write(line + "\n")
            self._log.flush()
            self.lines.put(line)
        self.lines.put(None)

    def wait_for(self, wanted: str, timeout_s: float) -> bool:
        deadline = time.monotonic() + timeout_s
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                return False
            if line is None:
                return False
            if line.strip() == wanted:
                return True

    def close(self) -> None:
        self._thread.join(timeout=5)
        self._log.close()


def _end(proc: subprocess.Popen, timeout_s: float) -> tuple[int | None, bool]:
    """Waits for proc; kills it after timeout_s. Returns (exit code, was killed)."""
    try:
        return proc.wait(timeout=timeout_s), False
    except subprocess.TimeoutExpired:
        proc.kill()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        return None, True


def _start_server(s: Scenario, result: dict) -> tuple[subprocess.Popen | None, LineReader | None]:
    err = open(s.out_dir / "server.stderr.txt", "wb")
    proc = subprocess.Popen([*s.wine_prefix, "wine", *s.server], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=err)
    err.close()
    reader = LineReader(proc.stdout, s.out_dir / "server.stdout.txt")
    if not reader.wait_for("ready", s.ready_timeout_s):
        result["errors"].append("server did not print 'ready' within %.0f s" % s.ready_timeout_s)
        result["server"]["exit_code"], result["server"]["killed"] = _end(proc, 0)
        reader.close()
        return None, None
    result["server"]["ready"] = True
    return proc, reader


def _stop_server(s: Scenario, proc: subprocess.Popen, reader: LineReader, result: dict) -> None:
    try:
        proc.stdin.write(b"stop\n")
        proc.stdin.close()
    except OSError:
        pass  # already gone: its exit code tells
    code, killed = _end(proc, s.stop_timeout_s)
    reader.close()
    result["server"].update(exit_code=code, killed=killed)
    if killed:
        result["errors"].append("server did not end within %.0f s of 'stop'" % s.stop_timeout_s)
    elif code != 0:
        result["errors"].append("server exit code %s" % code)
    if s.server_report is not None:
        report = Path(s.server_report)
        result["server"]["report_path"] = str(report)
        result["server"]["report_written"] = report.exists()
        if not report.exists():
            result["errors"].append("server wrote no report at %s" % report)


def _exe_env(s: Scenario) -> dict[str, str] | None:
    """The environment of the exe and the launcher: this one's, with s.exe_env."""
    return {**os.environ, **s.exe_env} if s.exe_env else None


def _start_launcher(s: Scenario, result: dict) -> subprocess.Popen:
    out = open(s.out_dir / "launcher.stdout.txt", "wb")
    err = open(s.out_dir / "launcher.stderr.txt", "wb")
    proc = subprocess.Popen([*s.wine_prefix, "wine", *s.launcher], env=_exe_env(s),
                            stdin=subprocess.DEVNULL, stdout=out, stderr=err)
    out.close()
    err.close()
    result["launcher"] = {"command": s.launcher, "exit_code": None, "killed": False,
                          "ended_at_first_box": None}
    return proc


def _end_launcher(s: Scenario, proc: subprocess.Popen, result: dict) -> None:
    launcher = result["launcher"]
    try:
        launcher["exit_code"] = proc.wait(timeout=s.launcher_timeout_s)
    except subprocess.TimeoutExpired:
        # A launcher held up by a box of its own: the box says why; kept
        # before the launcher is killed.
        launcher["box"] = Driver(s.driver, Path(s.launcher[0]).name,
                                 wine_prefix=s.wine_prefix).wait(1.0)
        launcher["exit_code"], launcher["killed"] = _end(proc, 0)
    launcher["stderr"] = (s.out_dir / "launcher.stderr.txt").read_text(encoding="utf-8",
                                                                      errors="replace")
    if launcher["killed"]:
        box = launcher.get("box")
        result["errors"].append("launcher did not end within %.0f s%s"
                                % (s.launcher_timeout_s,
                                   "; it shows a box: %r" % box.get("text") if box else ""))
    elif launcher["exit_code"] != 0:
        result["errors"].append("launcher exit code %s: %s"
                                % (launcher["exit_code"], launcher["stderr"].strip()))


def _record_box(s: Scenario, index: int, box: dict, prefix: str = "") -> dict:
    entry: dict = {"box": box}
    if s.screenshots:
        entry["screenshot"] = screenshot(s.out_dir / ("%sscreen-%02d.png" % (prefix, index)))
        entry["box_screenshot"] = screenshot(s.out_dir / ("%sbox-%02d.png" % (prefix, index)),
                                             box.get("rect"))
    return entry


def _start_exe(s: Scenario, args: list[str], prefix: str = "",
               exe_path: Path | None = None) -> subprocess.Popen:
    out = open(s.out_dir / ("%sexe.stdout.txt" % prefix), "wb")
    err = open(s.out_dir / ("%sexe.stderr.txt" % prefix), "wb")
    exe = subprocess.Popen([*s.wine_prefix, "wine", str(exe_path or s.exe), *args],
                           env=_exe_env(s),
                           stdin=subprocess.DEVNULL, stdout=out, stderr=err)
    out.close()
    err.close()
    return exe


def _answer_boxes(driver: Driver, s: Scenario, exe: subprocess.Popen, answers: list[str],
                  record: dict, errors: list[str], label: str = "", prefix: str = "",
                  before_answer: Callable[[int, dict], None] | None = None,
                  after_answer: Callable[[int, dict], None] | None = None) -> None:
    """Waits for each expected box of exe in turn, records it and answers it.
    before_answer(index, box) runs after a box was recorded, before it is answered;
    after_answer(index, box) once it has been answered."""
    for index, answer in enumerate(answers, start=1):
        box = _wait_box(driver, exe, s.box_timeout_s)
        if box is None:
            errors.append("%sbox %d (to answer %s) did not appear" % (label, index, answer))
            break
        entry = _record_box(s, index, box, prefix)
        entry["answer"] = answer
        record["boxes"].append(entry)
        if before_answer is not None:
            before_answer(index, box)
        entry["press"] = driver.press(answer, pid=box.get("pid"))
        if entry["press"]["exit_code"] != 0:
            errors.append("%sbox %d: %s failed: %s"
                          % (label, index, answer, entry["press"]["stderr"]))
            break
        if after_answer is not None:
            after_answer(index, box)


def _watch_exit(driver: Driver, s: Scenario, exe: subprocess.Popen, record: dict,
                errors: list[str], label: str = "", prefix: str = "") -> None:
    """Waits for the exe to end; a box showing up meanwhile was not expected.
    Writes unexpected_boxes, exe_exit_code and exe_killed into record."""
    deadline = time.monotonic() + s.exit_timeout_s
    while exe.poll() is None and time.monotonic() < deadline:
        box = driver.wait(1.0)
        if box is not None and exe.poll() is None:
            entry = _record_box(s, len(record["boxes"]) + 1, box, prefix)
            record["unexpected_boxes"].append(entry)
            errors.append("%sunexpected box: %r" % (label, box.get("text")))
            break
    code, killed = _end(exe, 0 if exe.poll() is None else 5)
    record["exe_exit_code"], record["exe_killed"] = code, killed
    if killed:
        errors.append("%sexe did not end by itself; killed" % label)


def _run_whole(s: Scenario, driver: Driver, args: list[str], record: dict, errors: list[str],
               name: str, exe_path: Path | None = None) -> None:
    """A further start of the exe (or of exe_path), from start to end: its boxes
    answered with record["answers"], its end awaited; logs and pictures
    prefixed "NAME-"."""
    exe = _start_exe(s, args, name + "-", exe_path)
    try:
        _answer_boxes(driver, s, exe, record["answers"], record, errors,
                      label="%s exe: " % name, prefix=name + "-")
        _watch_exit(driver, s, exe, record, errors, label="%s exe: " % name, prefix=name + "-")
    finally:
        if exe.poll() is None:
            _end(exe, 0)


def _run_second(s: Scenario, first_pid: int | None, result: dict) -> None:
    """The second start of the exe, from start to end, while the first one waits."""
    second: dict = {"args": list(s.exe_args if s.second_args is None else s.second_args),
                    "answers": list(s.second_answers), "first_pid": first_pid, "boxes": [],
                    "unexpected_boxes": [], "exe_exit_code": None, "exe_killed": False}
    result["second"] = second
    if first_pid is None:
        result["errors"].append("the first exe's box has no pid; no second start")
        return
    exe_path = Path(s.second_exe or s.exe)
    driver = Driver(s.driver, exe_path.name, not_pid=first_pid, wine_prefix=s.wine_prefix)
    _run_whole(s, driver, second["args"], second, result["errors"], "second", exe_path)


def _at_pause(s: Scenario, exe: subprocess.Popen, first_pid: int | None,
              server: subprocess.Popen | None, reader: LineReader | None, result: dict) -> None:
    """Waits until the server holds the exe inside a call, acts, lets the server go on."""
    pause: dict = {"action": s.at_pause, "paused": False}
    result["pause"] = pause
    if server is None or reader is None:
        result["errors"].append("no server to pause")
        return
    if not reader.wait_for("paused", s.pause_timeout_s):
        result["errors"].append("the server did not pause within %.0f s" % s.pause_timeout_s)
        return
    pause["paused"] = True
    if s.at_pause == "second-outlives":
        _second_outlives(s, exe, first_pid, server, reader, result)
        return
    if s.at_pause == "second":
        _run_second(s, first_pid, result)
    elif s.at_pause == "kill":
        exe.send_signal(signal.SIGKILL)
        pause["killed_exit_code"], _ = _end(exe, 10)
    else:
        result["errors"].append("unknown pause action %r" % s.at_pause)
    _go(server, result)


def _go(server: subprocess.Popen, result: dict) -> None:
    """Lets the call the server holds go on."""
    try:
        server.stdin.write(b"go\n")
        server.stdin.flush()
    except OSError:
        result["errors"].append("the server is gone while paused")


def _second_outlives(s: Scenario, exe: subprocess.Popen, first_pid: int | None,
                     server: subprocess.Popen, reader: LineReader, result: dict) -> None:
    """The second start asks while the first exe is held; the first ends and the
    next start converts (held at the server's next pause) before the answer."""
    errors = result["errors"]
    name = Path(s.exe).name
    second: dict = {"args": list(s.exe_args if s.second_args is None else s.second_args),
                    "answers": list(s.second_answers), "first_pid": first_pid, "boxes": [],
                    "unexpected_boxes": [], "exe_exit_code": None, "exe_killed": False}
    following: dict = {"answers": list(s.next_answers or []), "boxes": [],
                       "unexpected_boxes": [], "exe_exit_code": None, "exe_killed": False}
    result["second"] = second
    result["next"] = following
    if first_pid is None or len(s.second_answers) != 1:
        errors.append("second-outlives needs the first exe's pid and one second answer")
        _go(server, result)
        return
    second_driver = Driver(s.driver, name, not_pid=first_pid, wine_prefix=s.wine_prefix)
    second_exe = _start_exe(s, second["args"], "second-")
    try:
        box = _wait_box(second_driver, second_exe, s.box_timeout_s)
        if box is None:
            errors.append("second exe: its box did not appear")
            _go(server, result)
            return
        entry = _record_box(s, 1, box, "second-")
        entry["answer"] = s.second_answers[0]
        second["boxes"].append(entry)
        second_pid = box.get("pid")

        # The first run goes on and ends while the question is on screen.
        _go(server, result)
        first_driver = Driver(s.driver, name, not_pid=second_pid, wine_prefix=s.wine_prefix)
        _answer_boxes(first_driver, s, exe, s.first_after_pause, result, errors,
                      label="first exe: ", prefix="first-")
        code, killed = _end(exe, s.exit_timeout_s)
        if killed:
            errors.append("first exe did not end while the second start asked; killed")

        # The next start converts, held by the server, when the answer comes.
        next_exe = _start_exe(s, s.exe_args, "next-")
        try:
            _answer_boxes(first_driver, s, next_exe, following["answers"], following, errors,
                          label="next exe: ", prefix="next-")
            if not reader.wait_for("paused", s.pause_timeout_s):
                errors.append("the server did not hold the next exe within %.0f s"
                              % s.pause_timeout_s)
            else:
                entry["press"] = second_driver.press(s.second_answers[0], pid=second_pid)
                if entry["press"]["exit_code"] != 0:
                    errors.append("second exe: %s failed: %s"
                                  % (s.second_answers[0], entry["press"]["stderr"]))
                code, killed = _end(second_exe, s.exit_timeout_s)
                second["exe_exit_code"], second["exe_killed"] = code, killed
                if killed:
                    errors.append("second exe did not end by itself; killed")
                _go(server, result)
            _watch_exit(first_driver, s, next_exe, following, errors, label="next exe: ",
                        prefix="next-")
        finally:
            if next_exe.poll() is None:
                _end(next_exe, 0)
    finally:
        if second_exe.poll() is None:
            _end(second_exe, 0)


def _run_next(s: Scenario, result: dict) -> None:
    """The exe started once more, against the same server, after the first ended."""
    following: dict = {"answers": list(s.next_answers or []), "boxes": [],
                       "unexpected_boxes": [], "exe_exit_code": None, "exe_killed": False}
    result["next"] = following
    driver = Driver(s.driver, Path(s.exe).name, wine_prefix=s.wine_prefix)
    _run_whole(s, driver, s.exe_args, following, result["errors"], "next")


def run(s: Scenario) -> dict:
    s.out_dir = Path(s.out_dir).resolve()
    s.out_dir.mkdir(parents=True, exist_ok=True)
    result: dict = {"ok": False, "errors": [], "exe": str(s.exe), "answers": list(s.answers),
                    "boxes": [], "unexpected_boxes": [], "exe_exit_code": None,
                    "exe_killed": False, "server": None}
    server = reader = None
    if s.server:
        result["server"] = {"command": s.server, "ready": False}
        server, reader = _start_server(s, result)
        if server is None:
            return _finish(s, result)

    driver = Driver(s.driver, Path(s.exe).name, wine_prefix=s.wine_prefix)
    launcher = None
    if s.launcher:
        launcher = _start_launcher(s, result)
        exe = Launched(driver, launcher)
    else:
        exe = _start_exe(s, s.exe_args)

    def second_start(index: int, box: dict) -> None:
        if launcher is not None and index == 1:
            result["launcher"]["ended_at_first_box"] = launcher.poll() is not None
        if index == s.second_at:
            _run_second(s, box.get("pid"), result)

    def pause(index: int, box: dict) -> None:
        if s.at_pause is not None and index == s.pause_after:
            _at_pause(s, exe, box.get("pid"), server, reader, result)

    try:
        _answer_boxes(driver, s, exe, s.answers, result, result["errors"],
                      before_answer=second_start, after_answer=pause)
        if s.second_at is not None and "second" not in result:
            result["errors"].append("no second start: box %d of the first exe did not come"
                                    % s.second_at)
        if s.at_pause is not None and "pause" not in result:
            result["errors"].append("no pause: box %d of the first exe did not come"
                                    % s.pause_after)
        if s.at_pause == "kill":
            result["exe_exit_code"], result["exe_killed"] = exe.poll(), True
        else:
            _watch_exit(driver, s, exe, result, result["errors"])
        if s.next_answers is not None and "next" not in result:
            _run_next(s, result)
    finally:
        if exe.poll() is None:
            _end(exe, 0)
        if launcher is not None:
            _end_launcher(s, launcher, result)
        if server is not None:
            _stop_server(s, server, reader, result)
    return _finish(s, result)


def _wait_box(driver: Driver, exe: subprocess.Popen, timeout_s: float) -> dict | None:
    # Short driver waits, so a run whose exe has already ended fails at once.
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        box = driver.wait(min(2.0, max(0.1, deadline - time.monotonic())))
        if box is not None:
            return box
        if exe.poll() is not None:
            return None
    return None


def _finish(s: Scenario, result: dict) -> dict:
    result["ok"] = not result["errors"]
    (s.out_dir / "result.json").write_text(json.dumps(result, indent=2, ensure_ascii=False) + "\n",
                                           encoding="utf-8")
    return result


def prefix_processes(name: str) -> list[int]:
    """The Linux pids of this prefix's Wine processes whose command line holds
    name (any case)."""
    prefix = os.environ.get("WINEPREFIX", "").encode()
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if b"WINEPREFIX=" + prefix not in (entry / "environ").read_bytes().split(b"\0"):
                continue
            command = (entry / "cmdline").read_bytes().replace(b"\0", b" ")
        except OSError:
            continue  # gone meanwhile, or not ours
        if name.lower().encode() in command.lower():
            found.append(int(entry.name))
    return found


def wait_until_ended(name: str, timeout_s: float) -> bool:
    """Waits until no process of the prefix names name; False after timeout_s."""
    deadline = time.monotonic() + timeout_s
    while prefix_processes(name):
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.2)
    return True


def restart_session(meanwhile: Callable[[], None] = lambda: None) -> None:
    """Ends every Wine process of the run, as a restart of Windows would, calls
    meanwhile() (which may run Wine programs: wineboot -r, say), waits until
    they have ended, and starts the run's session again: the desktop and its
    keeper (wine_env.sh --session)."""
    def wineserver(flag: str) -> None:
        subprocess.run(["wineserver", flag], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)
    wineserver("-k")
    wineserver("-w")
    meanwhile()
    wineserver("-w")
    subprocess.run(["bash", str(HERE / "wine_env.sh"), "--session"], stdin=subprocess.DEVNULL,
                   check=True, timeout=400)


def in_wine_env(tool: str) -> bool:
    """True inside tests/e2e/wine_env.sh; otherwise says so on stderr, naming tool."""
    for var in ("WINEPREFIX", "DISPLAY"):
        if not os.environ.get(var):
            print("%s: %s is not set; run inside tests/e2e/wine_env.sh" % (tool, var),
                  file=sys.stderr)
            return False
    return True


def main(argv: list[str] | None = None) -> int:
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--driver", required=True, type=Path, help="box_driver.exe")
    p.add_argument("--exe", required=True, type=Path, help="the Windows exe under test")
    p.add_argument("--exe-arg", action="append", default=[], help="argument for the exe")
    p.add_argument("--server", help="fake server command line (shell words), run under wine")
    p.add_argument("--server-report", type=Path, help="the report file the server writes")
    p.add_argument("--answer", action="append", default=[],
                   help="OK|Cancel|Yes|No|Escape|Enter|Close, one per expected box, in order")
    p.add_argument("--out", required=True, type=Path, help="folder for screenshots, logs, result")
    p.add_argument("--box-timeout", type=float, default=20.0)
    p.add_argument("--exit-timeout", type=float, default=30.0)
    p.add_argument("--ready-timeout", type=float, default=60.0)
    p.add_argument("--no-screenshots", action="store_true")
    p.add_argument("--second-at", type=int,
                   help="start the exe a second time while the first waits at this box (1-based)")
    p.add_argument("--second-arg", action="append", default=None,
                   help="argument for the second start (default: the first one's)")
    p.add_argument("--second-answer", action="append", default=[],
                   help="answers for the second start's boxes, in order")
    p.add_argument("--second-exe", type=Path,
                   help="start this exe as the second start (default: the exe under test)")
    p.add_argument("--at-pause", choices=["second", "kill", "second-outlives"],
                   help="what to do while the server holds the exe inside a call")
    p.add_argument("--pause-after", type=int, default=1,
                   help="the exe's box (1-based) after whose answer the server pauses")
    p.add_argument("--first-after-pause", action="append", default=[],
                   help="second-outlives: the first exe's answers once the server let it go")
    p.add_argument("--next-answer", action="append", default=None,
                   help="start the exe once more after the first ended; answers for its boxes")
    p.add_argument("--launcher",
                   help="command line (shell words) run under wine that starts the exe itself")
    p.add_argument("--wine-prefix", default="",
                   help="shell words put before every wine command, e.g. 'taskset -c 3'")
    a = p.parse_args(argv)
    if not in_wine_env("run_scenario"):
        return 2
    s = Scenario(driver=a.driver, exe=a.exe, out_dir=a.out, exe_args=a.exe_arg,
                 answers=a.answer, server=shlex.split(a.server) if a.server else None,
                 server_report=a.server_report, box_timeout_s=a.box_timeout,
                 exit_timeout_s=a.exit_timeout, ready_timeout_s=a.ready_timeout,
                 screenshots=not a.no_screenshots, second_at=a.second_at,
                 second_args=a.second_arg, second_answers=a.second_answer,
                 second_exe=a.second_exe,
                 at_pause=a.at_pause, pause_after=a.pause_after, next_answers=a.next_answer,
                 first_after_pause=a.first_after_pause,
                 launcher=shlex.split(a.launcher) if a.launcher else None,
                 wine_prefix=shlex.split(a.wine_prefix))
    result = run(s)
    print(json.dumps(result, ensure_ascii=False))
    return 0 if result["ok"] else 1


if __name__ == "__main__":
    sys.exit(main())
