#!/usr/bin/env python3
"""Checks the box driver and the scenario runner against sample_boxes.exe under Wine.

    tests/e2e/wine_env.sh BUILD_DIR -- python3 tests/e2e/selftest.py \
        --bin BUILD_DIR/tests/e2e --out BUILD_DIR/e2e-selftest

BIN holds box_driver.exe, sample_boxes.exe and sample_server.exe. Exit code
0 when every check passed. Each failure is printed; no check is timed.
"""

from __future__ import annotations

import argparse
import json
import struct
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import run_scenario  # noqa: E402

# What sample_boxes.exe shows for each kind: the driver must read back
# exactly this (CRs kept, umlauts and typographic quotes intact). Only the
# "topmost" box is made topmost; the others are plain boxes.
BOXES = {
    "info": dict(title="Info zu Gliederwerk",
                 text="Gliederwerk überträgt die Körper eines Teils in \u201ceigene\u201d Teile.\r"
                      "Grüße: \u201cOK\u201d startet, \u201cAbbrechen\u201d beendet.",
                 icon="information", buttons=["OK", "Cancel"], default="OK"),
    "host": dict(title="Gliederwerk", text="CATIA ist nicht gestartet!", icon="warning",
                 buttons=["OK"], default="OK"),
    "wrongdoc": dict(title="Gliederwerk",
                     text="Das aktive Dokument ist kein \u201cCATPart\u201d.\rBitte ein Teil öffnen.",
                     icon="error", buttons=["OK"], default="OK"),
    "error": dict(title="Gliederwerk",
                  text="Fehler beim Übertragen:\r\rKörper \u201cPartBody\u201d\rZeile 2",
                  icon="error", buttons=["OK"], default="OK"),
    "ok": dict(title="Gliederwerk", text="Nur OK, ohne Symbol.", icon="none", buttons=["OK"],
               default="OK"),
    "question": dict(title="Gliederwerk", text="Wirklich übertragen?", icon="question",
                     buttons=["Yes", "No"], default="Yes"),
    "topmost": dict(title="Gliederwerk", text="Vor allen anderen Fenstern.", icon="warning",
                    buttons=["OK"], default="OK", topmost=True),
}
for _box in BOXES.values():
    _box.setdefault("topmost", False)

WS_EX_TOPMOST = 0x8

IDOK, IDCANCEL, IDYES, IDNO = 1, 2, 6, 7

# (box kind, answer, MessageBoxW results accepted). Escape and Close on a box
# without Cancel: Windows documents IDOK, Wine 8 returns IDCANCEL; both pass.
ANSWERS = [
    ("info", "OK", {IDOK}),
    ("info", "Cancel", {IDCANCEL}),
    ("info", "Escape", {IDCANCEL}),
    ("info", "Enter", {IDOK}),
    ("info", "Close", {IDCANCEL}),
    ("host", "OK", {IDOK}),
    ("host", "Escape", {IDOK, IDCANCEL}),
    ("host", "Enter", {IDOK}),
    ("host", "Close", {IDOK, IDCANCEL}),
    ("wrongdoc", "Enter", {IDOK}),
    ("error", "OK", {IDOK}),
    ("ok", "Escape", {IDOK, IDCANCEL}),
    ("question", "Enter", {IDYES}),
    ("topmost", "OK", {IDOK}),
]

failures: list[str] = []


def check(condition: bool, what: str) -> None:
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def png_size(path: str | None) -> tuple[int, int] | None:
    if not path or not Path(path).exists():
        return None
    head = Path(path).read_bytes()[:24]
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def answer_codes(out_dir: Path) -> list[int]:
    lines = (out_dir / "exe.stdout.txt").read_text().split()
    return [int(w) for w in lines[2::3]]  # "answer KIND CODE" per box


def scenario(bins: Path, out: Path, name: str, kinds: list[str], answers: list[str],
             **kw) -> tuple[dict, Path]:
    s = run_scenario.Scenario(driver=bins / "box_driver.exe", exe=bins / "sample_boxes.exe",
                              out_dir=out / name, exe_args=kinds, answers=answers, **kw)
    return run_scenario.run(s), Path(s.out_dir)


def test_boxes_and_answers(bins: Path, out: Path) -> None:
    """All answers in one run: each box read back and answered as the table says."""
    kinds = [k for k, _, _ in ANSWERS]
    result, out_dir = scenario(bins, out, "answers", kinds, [a for _, a, _ in ANSWERS])
    check(result["ok"], "answers run ok: %s" % result["errors"])
    codes = answer_codes(out_dir)
    check(len(codes) == len(ANSWERS), "answers run: %d answer codes" % len(codes))
    for i, (entry, code, (kind, answer, accepted)) in enumerate(
            zip(result["boxes"], codes, ANSWERS), start=1):
        box = entry["box"]
        for key, want in BOXES[kind].items():
            check(box.get(key) == want, "box %d (%s) %s: %r != %r" % (i, kind, key, box.get(key),
                                                                      want))
        check(box.get("exe") == "sample_boxes.exe", "box %d exe: %r" % (i, box.get("exe")))
        captions = run_scenario.german_captions(box.get("buttons", []))
        check(run_scenario.shown_captions(box) == captions,
              "box %d (%s) captions %r, expected %r" % (i, kind, box.get("captions"), captions))
        check(bool(box.get("exstyle", 0) & WS_EX_TOPMOST) == box.get("topmost"),
              "box %d (%s) exstyle %#x against topmost %r"
              % (i, kind, box.get("exstyle", 0), box.get("topmost")))
        check(code in accepted, "box %d (%s) %s: MessageBoxW returned %d, expected one of %s"
              % (i, kind, answer, code, sorted(accepted)))
        left, top, right, bottom = box["rect"]
        size = png_size(entry.get("box_screenshot"))
        check(size == (right - left, bottom - top),
              "box %d screenshot size %s for rect %s" % (i, size, box["rect"]))
        check(png_size(entry.get("screenshot")) is not None, "box %d: no screen screenshot" % i)


def test_missing_box_fails(bins: Path, out: Path) -> None:
    result, _ = scenario(bins, out, "missing", ["host"], ["OK", "OK"], box_timeout_s=5)
    check(not result["ok"], "a box that never comes fails the run")
    check(len(result["boxes"]) == 1, "missing run records the one box that came")
    check(result["exe_exit_code"] == 0 and not result["exe_killed"],
          "missing run: exe ended by itself (%s)" % result["exe_exit_code"])


def test_unexpected_box_fails(bins: Path, out: Path) -> None:
    result, _ = scenario(bins, out, "unexpected", ["host", "error"], ["OK"], exit_timeout_s=10)
    check(not result["ok"], "an extra box fails the run")
    texts = [e["box"]["text"] for e in result["unexpected_boxes"]]
    check(texts == [BOXES["error"]["text"]], "unexpected box recorded: %r" % texts)
    check(result["exe_killed"], "exe stuck in an extra box is killed")


def test_impossible_answer_fails(bins: Path, out: Path) -> None:
    result, _ = scenario(bins, out, "no-cancel", ["host"], ["Cancel"], exit_timeout_s=5)
    check(not result["ok"], "Cancel on an OK-only box fails the run")
    press = result["boxes"][0]["press"] if result["boxes"] else {}
    check(press.get("exit_code") == 3, "driver exit code for a missing button: %r"
          % press.get("exit_code"))


def test_second_start(bins: Path, out: Path) -> None:
    """A second start of the same exe while the first waits: its box is told apart by pid."""
    result, out_dir = scenario(bins, out, "second", ["host"], ["OK"], second_at=1,
                               second_args=["ok"], second_answers=["OK"])
    check(result["ok"], "second run ok: %s" % result["errors"])
    second = result.get("second") or {}
    first_boxes = [e["box"] for e in result["boxes"]]
    second_boxes = [e["box"] for e in second.get("boxes", [])]
    check([b["text"] for b in first_boxes] == [BOXES["host"]["text"]],
          "first exe's boxes: %r" % [b["text"] for b in first_boxes])
    check([b["text"] for b in second_boxes] == [BOXES["ok"]["text"]],
          "second exe's boxes: %r" % [b["text"] for b in second_boxes])
    if first_boxes and second_boxes:
        check(first_boxes[0]["pid"] != second_boxes[0]["pid"],
              "both boxes from process %s" % first_boxes[0]["pid"])
        check(second["first_pid"] == first_boxes[0]["pid"], "first pid %r" % second["first_pid"])
    check(second.get("exe_exit_code") == 0 and not second.get("exe_killed"),
          "second exe ended by itself: %s" % second.get("exe_exit_code"))
    second_out = (out_dir / "second-exe.stdout.txt").read_text().split()
    check(second_out == ["answer", "ok", str(IDOK)], "second exe's answers: %r" % second_out)
    check(answer_codes(out_dir) == [IDOK], "first exe's answers: %r" % answer_codes(out_dir))


def test_second_start_extra_box_fails(bins: Path, out: Path) -> None:
    result, _ = scenario(bins, out, "second-extra", ["host"], ["OK"], second_at=1,
                         second_args=["ok", "error"], second_answers=["OK"], exit_timeout_s=10)
    check(not result["ok"], "an extra box of the second exe fails the run")
    second = result.get("second") or {}
    texts = [e["box"]["text"] for e in second.get("unexpected_boxes", [])]
    check(texts == [BOXES["error"]["text"]], "second exe's unexpected box: %r" % texts)
    check(second.get("exe_killed"), "second exe stuck in an extra box is killed")
    check(result["exe_exit_code"] == 0 and len(result["boxes"]) == 1,
          "the first exe still ends by itself: %s" % result["exe_exit_code"])


def test_server_protocol(bins: Path, out: Path) -> None:
    report = out / "server" / "report.json"
    report.parent.mkdir(parents=True, exist_ok=True)
    report.unlink(missing_ok=True)
    result, _ = scenario(bins, out, "server", ["ok"], ["OK"],
                         server=[str(bins / "sample_server.exe"), str(report)],
                         server_report=report)
    check(result["ok"], "server run ok: %s" % result["errors"])
    check(result["server"]["ready"] and result["server"]["exit_code"] == 0,
          "server started and ended: %s" % result["server"])
    stopped = json.loads(report.read_text()) if report.exists() else {}
    check(stopped.get("stopped_by") == "stop", "server was stopped by 'stop': %s" % stopped)


def test_server_never_ready_fails(bins: Path, out: Path) -> None:
    report = out / "never-ready" / "report.json"
    result, _ = scenario(bins, out, "never-ready", ["ok"], ["OK"],
                         server=[str(bins / "sample_server.exe"), str(report), "--never-ready"],
                         server_report=report, ready_timeout_s=5)
    check(not result["ok"], "a server that never gets ready fails the run")
    check(result["boxes"] == [] and result["exe_exit_code"] is None,
          "exe is not started without a ready server")


def main() -> int:
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--bin", required=True, type=Path)
    p.add_argument("--out", required=True, type=Path)
    a = p.parse_args()
    bins, out = a.bin.resolve(), a.out.resolve()
    tests = [test_boxes_and_answers, test_missing_box_fails, test_unexpected_box_fails,
             test_impossible_answer_fails, test_second_start, test_second_start_extra_box_fails,
             test_server_protocol, test_server_never_ready_fails]
    for test in tests:
        print("--", test.__name__, flush=True)
        test(bins, out)
    print("%d failure(s)" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
