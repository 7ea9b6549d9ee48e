#!/usr/bin/env python3
"""End-to-end scenarios: the real Gliederwerk.exe against fake-catia.exe under Wine.

Each scenario starts fake-catia.exe with a fixture (or no server at all), runs
Gliederwerk.exe, answers its message boxes through box_driver.exe as a person
would, and checks the boxes (title, text, icon, buttons), the exe's end and
the server's report: the session and call log against those of the
in-process simulated run (gliederwerk-sim on the same fixture) and the
references still held on served objects.

    tests/e2e/wine_env.sh build/windows -- python3 tests/e2e/scenarios/e2e_scenarios.py \
        --build build/windows --sim build/linux/gliederwerk-sim --scenario full-conversion

The launcher scenarios run the macro app/catia/Gliederwerk.CATScript as CATIA
runs it (script_host.exe) against the fake server, which starts the program;
those of the installed program take the MSI and the ZIP from --dist (the
release folder) and are skipped without it.

--list prints the scenario names. Exit code 0: passed, 1: failed, 77: skipped
(the platform cannot carry the scenario; the reason is printed).
"""

from __future__ import annotations

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import zipfile
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[2]
sys.path.insert(0, str(HERE.parent))
import run_scenario  # noqa: E402  (the harness beside this folder)

SAMPLE = ROOT / "samples" / "werkzeug.json"
# The launcher macro as it ships: Windows-1252 with CRLF, the program's path in
# one constant.
MACRO = ROOT / "app" / "catia" / "Gliederwerk.CATScript"
MACRO_ENCODING = "cp1252"
MACRO_LINE_END = b"\r\n"
MACRO_PATH_CONSTANT = re.compile(r'^(Const GLIEDERWERK_EXE = ")([^"\r\n]*)(")', re.MULTILINE)
# The type library that fake-catia.exe serves.
SERVED_IDL = ROOT / "tools" / "fake-catia" / "fake_catia.idl"
FIXTURES = HERE / "fixtures"
SKIPPED = 77

TITLE = "Gliederwerk"
INFO_TITLE = "Info zu Gliederwerk"
HOST_MISSING_TEXT = "CATIA ist nicht gestartet!"
WRONG_DOCUMENT_TEXT = "Fehler!\rDieses Document ist kein <CATPart>!"
ALREADY_RUNNING_TEXT = "Gliederwerk läuft bereits!"
STOP_QUESTION_TEXT = (ALREADY_RUNNING_TEXT + "\rSoll die laufende Umwandlung nach dem aktuellen "
                      "offenen Körper angehalten werden?")
STOPPED_FIRST_LINE = "Gliederwerk wurde angehalten."
PROGRESS_PREFIX = "Gliederwerk: "
CLASS_KEY = r"HKCR\CATIA.Application"
# The launcher macro's box when the program is not where its constant says.
MACRO_MISSING_FIRST_LINE = "Gliederwerk.exe wurde nicht gefunden:"
MACRO_MISSING_HINT = "Ist Gliederwerk installiert, wenden Sie sich an Ihre IT.\rSonst prüfen Sie den Pfad"
MACRO_FAILED_FIRST_LINE = "Gliederwerk konnte nicht gestartet werden."
# A path with a space and an umlaut, as an administrator may install to.
UMLAUT_EXE = r"C:\Program Files\Gliederwerk Prüfung\Gliederwerk.exe"
# A folder the program is not in.
ELSEWHERE_EXE = r"C:\Programme\Gliederwerk\Gliederwerk.exe"


class Context:
    def __init__(self, build: Path, sim: Path, out: Path):
        self.build = build
        self.sim = sim
        self.out = out
        self.server_exe = build / "tools" / "fake-catia" / "fake-catia.exe"
        self.exe = build / "app" / "win" / "Gliederwerk.exe"
        self.check_exe = build / "check" / "win" / "Gliederwerk-Pruefung.exe"
        self.driver = build / "tests" / "e2e" / "box_driver.exe"
        self.probe = build / "tests" / "e2e" / "scenarios" / "type_probe.exe"
        self.script_host = build / "tests" / "e2e" / "script_host.exe"
        self.screenshots = build / "screenshots"
        self.dist: Path | None = None  # the release folder, when there is one
        # The prefix's drive C:.

    def sim_report(self, fixture: Path, answers: list[str], args: list[str] = ()) -> dict:
        """The in-process run of the same fixture: what the server must end up with."""
        done = subprocess.run([str(self.sim), str(fixture), "--answers",
                               ",".join(a.lower() for a in answers), "--json", *args],
                              capture_output=True, timeout=120)
        if done.returncode not in (0, 1):
            raise RuntimeError("gliederwerk-sim failed (%d): %s"
                               % (done.returncode, done.stderr.decode("utf-8", "replace")))
        return json.loads(done.stdout.decode("utf-8"))


@dataclass
class Run:
    result: dict
    report: dict | None
    fixture: Path | None
    ctx: Context
    failures: list[str] = field(default_factory=list)
    skip: str | None = None

    def check(self, condition: bool, message: str) -> None:
        if not condition:
            self.failures.append(message)

    def boxes(self) -> list[dict]:
        return [entry["box"] for entry in self.result["boxes"]]

    def second(self) -> dict:
        """What the second start of the exe showed and how it ended (runs with second_at)."""
        return self.result.get("second") or {"boxes": [], "unexpected_boxes": [],
                                              "exe_exit_code": None, "exe_killed": False}


def fixture_with_faults(ctx: Context, name: str, faults: list[dict],
                        application: dict | None = None) -> Path:
    """The bundled sample with planned faults (and the application's settings),
    written to the scenario's folder."""
    fixture = json.loads(SAMPLE.read_text(encoding="utf-8"))
    fixture["faults"] = faults
    if application is not None:
        fixture["application"] = application
    path = ctx.out / (name + ".fixture.json")
    path.write_text(json.dumps(fixture, ensure_ascii=False, indent=1), encoding="utf-8")
    return path


def application_class_id() -> str:
    """The class id fake-catia.exe registers, as its type library declares it."""
    idl = SERVED_IDL.read_text(encoding="utf-8")
    found = re.search(r"uuid\(([0-9a-fA-F-]{36})\)\]\s*coclass", idl)
    if not found:
        raise RuntimeError("no coclass in fake_catia.idl")
    return "{%s}" % found.group(1).upper()


def wine_reg(*args: str) -> None:
    """reg.exe under Wine: its change is in the session's registry when it has ended."""
    subprocess.run(["wine", "reg", *args], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)


def run(ctx: Context, name: str, fixture: Path | None, answers: list[str],
        exe: Path | None = None, server_args: list[str] = (), **second) -> Run:
    """One run of the exe (default Gliederwerk.exe) against the server with the
    fixture, or against none. `second` goes to run_scenario.Scenario as it is:
    second_at and second_answers start the exe a second time; at_pause,
    next_answers act while the server (given server_args) holds the exe."""
    out = ctx.out / name
    if out.exists():
        shutil.rmtree(out)
    out.mkdir(parents=True)
    report_path = out / "server-report.json"
    server = None
    if fixture is not None:
        server = [str(ctx.server_exe), str(fixture), "--report", str(report_path), *server_args]
    box_timeout_s = second.pop("box_timeout_s", 30.0)
    s = run_scenario.Scenario(driver=ctx.driver, exe=exe or ctx.exe, out_dir=out, answers=answers,
                              server=server, server_report=report_path if server else None,
                              box_timeout_s=box_timeout_s, exit_timeout_s=60.0, **second)
    result = run_scenario.run(s)
    report = None
    if server and report_path.exists():
        report = json.loads(report_path.read_text(encoding="utf-8"))
    return Run(result=result, report=report, fixture=fixture, ctx=ctx)


def save_screenshot(r: Run, index: int, name: str, entries: list[dict] | None = None) -> None:
    """Keeps the picture of the index-th box (1-based) as screenshots/NAME.png;
    of the run's boxes, or of the given box entries."""
    entries = r.result["boxes"] if entries is None else entries
    shot = entries[index - 1].get("box_screenshot") if len(entries) >= index else None
    r.check(shot is not None, "no screenshot of box %d" % index)
    if shot:
        r.ctx.screenshots.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(shot, r.ctx.screenshots / (name + ".png"))


# --- Checks shared by the scenarios ------------------------------------------

def expect_clean_run(r: Run) -> None:
    """Every expected box came and was answered, no other box, both processes ended."""
    r.check(r.result["ok"], "run: %s" % "; ".join(r.result["errors"]))
    r.check(r.result["exe_exit_code"] == 0, "exe exit code %s" % r.result["exe_exit_code"])


def expect_box(r: Run, index: int, title: str, icon: str, buttons: list[str],
               text: str | None = None, contains: list[str] = (),
               boxes: list[dict] | None = None, what: str = "box", default: str = "OK",
               topmost: bool = True) -> None:
    """The index-th box (1-based) of the run, or of the given boxes.
    topmost=False for a box that need not stay in front (the macro's, which
    CATIA shows over its own window)."""
    boxes = r.boxes() if boxes is None else boxes
    name = "%s %d" % (what, index)
    if len(boxes) < index:
        r.failures.append("%s missing" % name)
        return
    box = boxes[index - 1]
    r.check(box["title"] == title, "%s title %r" % (name, box["title"]))
    r.check(box["icon"] == icon, "%s icon %r" % (name, box["icon"]))
    r.check(box["buttons"] == buttons, "%s buttons %r" % (name, box["buttons"]))
    # Every box of the program has OK as its default button, but the question
    # whether to stop a run, which defaults to No.
    r.check(box["default"] == default, "%s default button %r" % (name, box["default"]))
    # Every box of the program stays in front of CATIA's windows.
    if topmost:
        r.check(box.get("topmost") is True,
                "%s is not topmost (extended style %s)" % (name, box.get("exstyle")))
    if text is not None:
        r.check(box["text"] == text, "%s text %r" % (name, box["text"]))
    for part in contains:
        r.check(part in box["text"], "%s text %r lacks %r" % (name, box["text"], part))


def every_box(r: Run) -> list[dict]:
    """Every box the run recorded: its own, the second and the next start's,
    and those that were not expected."""
    records = [r.result, r.result.get("second") or {}, r.result.get("next") or {}]
    return [entry["box"] for record in records
            for entry in record.get("boxes", []) + record.get("unexpected_boxes", [])]


def expect_german_captions(r: Run) -> None:
    """Every box's buttons read as on a German Windows."""
    for index, box in enumerate(every_box(r), start=1):
        captions = run_scenario.german_captions(box["buttons"])
        r.check(run_scenario.shown_captions(box) == captions,
                "box %r (%d of the run): button captions %r, expected %r"
                % (box["title"], index, box.get("captions"), captions))


def expect_no_more_boxes(r: Run, count: int) -> None:
    r.check(len(r.boxes()) == count and not r.result["unexpected_boxes"],
            "boxes: %r, unexpected: %r" % ([b["title"] for b in r.boxes()],
                                           [u["box"]["text"] for u in r.result["unexpected_boxes"]]))


def expect_info_box(r: Run, sim: dict) -> None:
    """The info box with the exact text the in-process run showed."""
    expect_box(r, 1, INFO_TITLE, "information", ["OK", "Cancel"], text=sim["boxes"][0]["text"])


def expect_server_report(r: Run) -> bool:
    r.check(r.report is not None, "the server wrote no report")
    return r.report is not None


def expect_no_live_references(r: Run) -> None:
    if expect_server_report(r):
        r.check(r.report["liveReferences"] == 0,
                "references still held on served objects: %d" % r.report["liveReferences"])


def expect_same_as_in_process(r: Run, sim: dict, calls: bool = True) -> None:
    if not expect_server_report(r):
        return
    r.check(r.report["session"] == sim["session"], "session differs from the in-process run")
    if calls:
        r.check(r.report["calls"] == sim["calls"],
                "call log differs from the in-process run (%d calls, in-process %d)"
                % (len(r.report["calls"]), len(sim["calls"])))


def fixture_documents(fixture: Path) -> list[str]:
    return [d["name"] for d in json.loads(fixture.read_text(encoding="utf-8"))["documents"]]


# --- The scenarios ----------------------------------------------------------

def host_missing(registered: bool) -> Callable[[Context], Run]:
    """No CATIA running: only the host-missing box; after OK the exe ends."""
    def scenario(ctx: Context) -> Run:
        if registered:
            wine_reg("add", CLASS_KEY + r"\CLSID", "/ve", "/d", application_class_id(), "/f")
        else:
            wine_reg("delete", CLASS_KEY, "/f")
        try:
            r = run(ctx, "host-missing-" + ("registered" if registered else "unregistered"),
                    None, ["OK"])
        finally:
            wine_reg("delete", CLASS_KEY, "/f")
        expect_clean_run(r)
        expect_box(r, 1, TITLE, "warning", ["OK"], text=HOST_MISSING_TEXT)
        expect_no_more_boxes(r, 1)
        if not registered:
            save_screenshot(r, 1, "host-missing")
        return r
    return scenario


def cancelled(answer: str) -> Callable[[Context], Run]:
    """The info box answered with Cancel, Escape or the close button: nothing more."""
    def scenario(ctx: Context) -> Run:
        sim = ctx.sim_report(SAMPLE, ["cancel"])
        r = run(ctx, "cancel-" + answer.lower(), SAMPLE, [answer])
        expect_clean_run(r)
        expect_info_box(r, sim)
        expect_no_more_boxes(r, 1)
        expect_same_as_in_process(r, sim)
        if r.report is not None:
            names = [d["name"] for d in r.report["session"]["documents"]]
            r.check(names == fixture_documents(SAMPLE), "documents after cancel: %r" % names)
        expect_no_live_references(r)
        return r
    return scenario


def wrong_document(fixture_name: str, screenshot: bool) -> Callable[[Context], Run]:
    """The active document is no part: info box, OK, the error box, no product made."""
    def scenario(ctx: Context) -> Run:
        fixture = FIXTURES / fixture_name
        sim = ctx.sim_report(fixture, ["ok", "ok"])
        r = run(ctx, "wrong-document-" + fixture.stem, fixture, ["OK", "OK"])
        expect_clean_run(r)
        expect_info_box(r, sim)
        expect_box(r, 2, TITLE, "error", ["OK"], text=WRONG_DOCUMENT_TEXT)
        expect_no_more_boxes(r, 2)
        expect_same_as_in_process(r, sim)
        if r.report is not None:
            names = [d["name"] for d in r.report["session"]["documents"]]
            r.check(names == fixture_documents(fixture), "documents: %r" % names)
        expect_no_live_references(r)
        if screenshot:
            save_screenshot(r, 2, "wrong-document")
        return r
    return scenario


def expect_call_counts(r: Run, counts: dict[str, tuple[int, str]]) -> None:
    """The server's calls of each member, as many as `counts` gives with
    why (the run's report must be there)."""
    members = [c["member"] for c in r.report["calls"]]
    for member, (expected, why) in counts.items():
        r.check(members.count(member) == expected,
                "%s calls: %d, %s" % (member, members.count(member), why))


def run_quiet_conversion(ctx: Context, name: str, fixture: Path,
                         answers: list[str] | None = None) -> tuple[Run, dict]:
    """The exe on `fixture`, answered OK (or `answers`), and the runner in
    process on the same fixture: a clean run with no box but the info box,
    and the same session and call log in both. Answers the run and the
    in-process report."""
    sim = ctx.sim_report(fixture, ["ok"])
    r = run(ctx, name, fixture, answers or ["OK"])
    expect_clean_run(r)
    expect_info_box(r, sim)
    expect_no_more_boxes(r, 1)
    expect_same_as_in_process(r, sim)
    return r, sim


def full_conversion(ctx: Context) -> Run:
    """The bundled sample converted: the same session and call log as in-process."""
    r, sim = run_quiet_conversion(ctx, "full-conversion", SAMPLE, ["Enter"])
    expect_no_live_references(r)
    save_screenshot(r, 1, "info")
    return r


def part_panel_cancelled(ctx: Context) -> Run:
    """CATIA's part options show a "New Part" panel for every new part: after
    the info box, the box that says so and where the option lies, answered
    with Cancel: nothing is made, the display is as it was, and the options
    are only read."""
    name = "part-panel-cancel"
    fixture = fixture_with_faults(ctx, name, [], application={
        "statusBar": "Bereit", "partInfrastructure": {"NewWithPanel": True}})
    sim = ctx.sim_report(fixture, ["ok", "cancel"])
    r = run(ctx, name, fixture, ["OK", "Cancel"])
    expect_clean_run(r)
    expect_info_box(r, sim)
    panel = sim["boxes"][1]["text"] if len(sim["boxes"]) > 1 else None
    r.check(panel is not None and "„Neues Teil“" in panel
            and "Tools > Optionen > Infrastruktur > Teileinfrastruktur > Registerkarte "
                "„Teiledokument“" in panel
            and "Tools > Options > Infrastructure > Part Infrastructure > Part Document" in panel,
            "the in-process run's panel box: %r" % panel)
    expect_box(r, 2, TITLE, "warning", ["OK", "Cancel"], text=panel)
    expect_no_more_boxes(r, 2)
    expect_same_as_in_process(r, sim)
    if r.report is not None:
        names = [d["name"] for d in r.report["session"]["documents"]]
        r.check(names == fixture_documents(fixture), "documents after cancel: %r" % names)
        application = r.report["session"]["application"]
        r.check(application.get("statusBar") == "Bereit" and application.get("refreshDisplay"),
                "display after cancel: %r" % application)
        r.check(application.get("partInfrastructure", {}).get("NewWithPanel") is True,
                "the option after the run: %r" % application.get("partInfrastructure"))
        calls = [(c["on"], c["member"]) for c in r.report["calls"]]
        r.check(calls[-3:] == [("Application", "SettingControllers"),
                               ("SettingControllers", "Item"),
                               ("PartInfrastructureSettingAtt", "NewWithPanel")],
                "the run's last calls: %r" % calls[-3:])
        puts = [c for c in r.report["calls"] if c["args"] and c["member"] != "Item"]
        r.check(puts == [], "calls with arguments: %r" % puts)
    expect_no_live_references(r)
    save_screenshot(r, 2, "part-panel")
    return r


# The error of a Paste that CATIA refuses, planted at the third Paste.
PASTE_FAULT_NUMBER, PASTE_FAULT_DESCRIPTION = -2147467259, "Einfügen fehlgeschlagen"


def paste_fault_fixture(ctx: Context, name: str) -> Path:
    return fixture_with_faults(ctx, name, [
        {"member": "Paste", "call": 3, "number": PASTE_FAULT_NUMBER,
         "description": PASTE_FAULT_DESCRIPTION}])


def paste_fault(ctx: Context) -> Run:
    """A failing Paste in the middle of the transfer: one error report, work so far kept."""
    number, description = PASTE_FAULT_NUMBER, PASTE_FAULT_DESCRIPTION
    fixture = paste_fault_fixture(ctx, "paste-fault")
    sim = ctx.sim_report(fixture, ["ok", "ok"])
    r = run(ctx, "paste-fault", fixture, ["OK", "OK"])
    expect_clean_run(r)
    expect_info_box(r, sim)
    expect_box(r, 2, TITLE, "error", ["OK"], contains=[str(number), description])
    expect_no_more_boxes(r, 2)
    expect_same_as_in_process(r, sim)
    if r.report is not None:
        # The part documents the transfer made (the source part is the first
        # document): the first two got their open body pasted, the third not.
        made = [d for d in r.report["session"]["documents"][1:] if d["type"] == "PartDocument"]
        pasted = [len(d["part"]["openBodies"]) for d in made]
        r.check(pasted[:3] == [1, 1, 0], "open bodies pasted into the new parts: %r" % pasted)
    expect_no_live_references(r)
    save_screenshot(r, 2, "error-report")
    return r


def paste_lost_recovered(ctx: Context) -> Run:
    """The third Paste answers as done but the clipboard lost the copy: the open body is
    copied and pasted once more, no box but the info box, the same product as a clean run."""
    fixture = fixture_with_faults(ctx, "paste-lost", [
        {"member": "Paste", "call": 3, "pastes": "nothing"}])
    clean = ctx.sim_report(SAMPLE, ["ok"])
    r, _ = run_quiet_conversion(ctx, "paste-lost", fixture)
    if r.report is not None:
        r.check(r.report["session"] == clean["session"],
                "session differs from a run without the lost paste")
        expect_call_counts(r, {"Paste": (8, "7 open bodies and one retry")})
    expect_no_live_references(r)
    return r


def new_part_geometrical_set(ctx: Context) -> Run:
    """A CATIA whose every new part holds an empty geometrical set, and whose third Paste
    loses its copy: each paste adds one open body after the set, the lost one is looked
    for in the part's main body too and then pasted once more; no box but the info box,
    the sets stay, the same session and call log as in-process."""
    fixture = json.loads(SAMPLE.read_text(encoding="utf-8"))
    fixture["deviations"] = {"newPart": "geometricalSet"}
    fixture["faults"] = [{"member": "Paste", "call": 3, "pastes": "nothing"}]
    path = ctx.out / "new-part-geometrical-set.fixture.json"
    path.write_text(json.dumps(fixture, ensure_ascii=False, indent=1), encoding="utf-8")
    r, _ = run_quiet_conversion(ctx, "new-part-geometrical-set", path)
    if r.report is not None:
        made = [d for d in r.report["session"]["documents"][1:] if d["type"] == "PartDocument"]
        held = [[(o["name"], len(o["elements"])) for o in d["part"]["openBodies"]]
                for d in made]
        r.check(len(made) == 7 and all(len(h) == 2 and h[0] == ("Geometrical Set.1", 0)
                                       for h in held),
                "open bodies in the new parts: %r" % held)
        r.check(held[:3] == [[("Geometrical Set.1", 0), ("Kontur", 2)],
                             [("Geometrical Set.1", 0), ("Bohrungen", 3)],
                             [("Geometrical Set.1", 0), ("Aufnahme", 2)]],
                "the first three new parts: %r" % held[:3])
        expect_call_counts(r, {"Paste": (8, "7 open bodies and one retry"),
                               "MainBody": (1, "one for the lost paste")})
    expect_no_live_references(r)
    return r


def hybrid_fixture(ctx: Context, name: str, faults: list[dict]) -> Path:
    """The sample whose PartBody was made with hybrid design (it holds no
    geometrical sets, and its HybridBodies answers Nothing), on a CATIA with
    hybrid design on, so that every new part's main body is a hybrid body too."""
    fixture = json.loads(SAMPLE.read_text(encoding="utf-8"))
    bodies = fixture["documents"][0]["part"]["bodies"]
    assert bodies[0]["name"] == "PartBody" and bodies[0]["openBodies"] == []
    bodies[0] = {"name": "PartBody", "hybrid": True}
    fixture["application"] = {"partInfrastructure": {"HybridDesignMode": True}}
    fixture["faults"] = faults
    path = ctx.out / (name + ".fixture.json")
    path.write_text(json.dumps(fixture, ensure_ascii=False, indent=1), encoding="utf-8")
    return path


def hybrid_part_body(ctx: Context) -> Run:
    """A part whose PartBody is a hybrid body, beside the standard bodies that hold
    the open bodies: its Nothing crosses COM as a body without open bodies, no
    component for it, no box but the info box, the same product as the sample's."""
    fixture = hybrid_fixture(ctx, "hybrid-part-body", [])
    sample = ctx.sim_report(SAMPLE, ["ok"])
    r, _ = run_quiet_conversion(ctx, "hybrid-part-body", fixture)
    if r.report is not None:
        # The product as the sample's, whose main body is a standard body
        # without open bodies: the run's new documents, all but their main bodies.
        def made(session: dict) -> list[dict]:
            documents = json.loads(json.dumps(session["documents"][1:]))
            for document in documents:
                if document["type"] == "PartDocument":
                    document["part"]["bodies"] = [b["name"] for b in document["part"]["bodies"]]
            return documents
        r.check(made(r.report["session"]) == made(sample["session"]),
                "the product differs from the sample's")
        main_bodies = [d["part"]["bodies"] for d in r.report["session"]["documents"][1:]
                       if d["type"] == "PartDocument"]
        r.check(len(main_bodies) == 7 and all(b == [{"name": "PartBody", "hybrid": True}]
                                              for b in main_bodies),
                "the new parts' main bodies: %r" % main_bodies)
    expect_no_live_references(r)
    return r


def hybrid_new_parts_pastes(ctx: Context) -> Run:
    """With hybrid design on, the third Paste loses its copy and the sixth arrives
    only at the next Copy: each is looked for in the part child's hybrid main body
    (Nothing), the lost one pasted once more, the late one found after the retry's
    copy and not pasted again; no box but the info box, the same session as a run
    without the faults."""
    fixture = hybrid_fixture(ctx, "hybrid-new-parts-pastes", [
        {"member": "Paste", "call": 3, "pastes": "nothing"},
        {"member": "Paste", "call": 6, "pastes": "late"}])
    clean = ctx.sim_report(hybrid_fixture(ctx, "hybrid-new-parts-clean", []), ["ok"])
    r, _ = run_quiet_conversion(ctx, "hybrid-new-parts-pastes", fixture)
    if r.report is not None:
        r.check(r.report["session"] == clean["session"],
                "session differs from a run without the faults")
        expect_call_counts(r, {"Paste": (8, "7 open bodies and one retry"),
                               "Copy": (9, "7 open bodies and two retries"),
                               "MainBody": (2, "one per fault")})
    expect_no_live_references(r)
    return r


# The report of the second Paste, which brings Bohrungen without its three elements.
PASTE_EMPTY_DESCRIPTION = ("Beschreibung: Der offene Körper „Bohrungen“ wurde in "
                           "„AS_Platte_Bohrungen“ eingefügt, dort stimmt aber die Anzahl der "
                           "Elemente nicht (kopiert: 3, angekommen: 0).")


def paste_empty_reported(ctx: Context) -> Run:
    """The second Paste brings its open body without elements: the error report at once,
    without a number, with the place; no retry, nothing deleted, the display given back."""
    fixture = fixture_with_faults(ctx, "paste-empty", [
        {"member": "Paste", "call": 2, "pastes": "empty"}], application=USER_DISPLAY)
    sim = ctx.sim_report(fixture, ["ok", "ok"])
    r = run(ctx, "paste-empty", fixture, ["OK", "OK"])
    expect_clean_run(r)
    expect_info_box(r, sim)
    expect_box(r, 2, TITLE, "error", ["OK"], text=sim["boxes"][1]["text"],
               contains=["Stelle: Körper 2 von 7 (AS_Platte), offener Körper 2 von 2",
                         PASTE_EMPTY_DESCRIPTION])
    if len(r.boxes()) >= 2:
        r.check("Fehlernummer:" not in r.boxes()[1]["text"], "the report shows an error number")
    expect_no_more_boxes(r, 2)
    expect_same_as_in_process(r, sim)
    if r.report is not None:
        made = [d for d in r.report["session"]["documents"][1:] if d["type"] == "PartDocument"]
        pasted = [[(o["name"], len(o["elements"])) for o in d["part"]["openBodies"]] for d in made]
        r.check(pasted == [[("Kontur", 2)], [("Bohrungen", 0)]],
                "open bodies pasted into the new parts: %r" % pasted)
        expect_call_counts(r, {"Paste": (2, "no retry")})
        application = r.report["session"].get("application", {})
        r.check({k: application.get(k) for k in USER_DISPLAY} == USER_DISPLAY,
                "display settings afterwards %r" % application)
    expect_no_live_references(r)
    save_screenshot(r, 2, "paste-not-trusted")
    return r


def server_exit(ctx: Context) -> Run:
    """The server process ends mid-run: one error report box, the exe ends, nothing hangs."""
    fixture = fixture_with_faults(ctx, "server-exit", [{"exit": True, "call": 40}])
    r = run(ctx, "server-exit", fixture, ["OK", "OK"])
    server = r.result["server"] or {}
    # The server ends without a report by design; everything else must have gone to plan.
    expected = {"server exit code 3", "server wrote no report at %s" % server.get("report_path")}
    r.check(set(r.result["errors"]) <= expected, "run: %s" % "; ".join(r.result["errors"]))
    r.check(server.get("exit_code") == 3, "server exit code %s" % server.get("exit_code"))
    r.check(r.result["exe_exit_code"] == 0 and not r.result["exe_killed"],
            "exe exit code %s" % r.result["exe_exit_code"])
    expect_box(r, 1, INFO_TITLE, "information", ["OK", "Cancel"])
    expect_box(r, 2, TITLE, "error", ["OK"],
               contains=["Die Verbindung zu CATIA ist abgebrochen.", "Fehlernummer:",
                         "Beschreibung:"])
    expect_no_more_boxes(r, 2)
    if len(r.boxes()) >= 2:
        print("disconnect error box: %r" % r.boxes()[1]["text"])
    return r


def busy_server(ctx: Context) -> Run:
    """Invoke rejected as busy three times at call 20: retried, same result as without."""
    fixture = fixture_with_faults(ctx, "busy", [{"busy": 3, "call": 20}])
    sim = ctx.sim_report(SAMPLE, ["ok"])
    r = run(ctx, "busy", fixture, ["OK"])
    expect_clean_run(r)
    expect_info_box(r, sim)
    expect_no_more_boxes(r, 1)
    expect_same_as_in_process(r, sim)
    expect_no_live_references(r)
    if r.report is not None and not r.failures:
        state = r.report["busy"][0]
        if state["rejected"] < 3 and state["rejectedWhenServed"] == state["rejected"]:
            # The server's filter said SERVERCALL_RETRYLATER, yet the call was
            # served at once: the platform does not carry the rejection.
            r.skip = ("the platform served call 20 after the first SERVERCALL_RETRYLATER "
                      "(Wine: 'retry call later not implemented'); busy state %r" % state)
        else:
            r.check(state == {"call": 20, "busy": 3, "rejected": 3, "rejectedWhenServed": 3},
                    "busy state %r" % state)
    return r


# A user who works with the display refresh on and a status text of their own:
# both differ from what a run holds (off) and shows (its progress).
USER_DISPLAY = {"refreshDisplay": True, "statusBar": "Bereit für Gliederwerk"}


def display_settings(ctx: Context) -> Run:
    """The user's display settings are the same after a full conversion and after
    a run that fails mid-transfer: held off while converting, given back."""
    runs = []
    for name, faults, answers in [
            ("display-converted", [], ["OK"]),
            ("display-failed", [{"member": "Paste", "call": 3, "number": -2147467259,
                                 "description": "Einfügen fehlgeschlagen"}], ["OK", "OK"])]:
        fixture = fixture_with_faults(ctx, name, faults, application=USER_DISPLAY)
        sim = ctx.sim_report(fixture, answers)
        r = run(ctx, name, fixture, answers)
        expect_clean_run(r)
        expect_no_more_boxes(r, len(answers))
        expect_same_as_in_process(r, sim)
        expect_no_live_references(r)
        if r.report is not None:
            application = r.report["session"].get("application", {})
            r.check({k: application.get(k) for k in USER_DISPLAY} == USER_DISPLAY,
                    "%s: display settings afterwards %r" % (name, application))
            puts = [c["args"] for c in r.report["calls"]
                    if c["member"] == "RefreshDisplay" and c["args"]]
            r.check(puts == [[False], [True]],
                    "%s: RefreshDisplay puts %r (held off, then given back)" % (name, puts))
        runs.append(r)
    expect_german_captions(runs[1])  # the returned run's are checked by main()
    runs[0].failures += ["after the failed run: " + f for f in runs[1].failures]
    return runs[0]


def display_members_missing(ctx: Context) -> Run:
    """A CATIA without RefreshDisplay and StatusBar converts all the same; each
    missing member is asked for by name by the heal and by the hold, and the
    served log equals the in-process one."""
    fixture = fixture_with_faults(ctx, "display-missing", [], application={"members": []})
    sim = ctx.sim_report(fixture, ["ok"])
    r = run(ctx, "display-missing", fixture, ["OK"])
    expect_clean_run(r)
    expect_no_more_boxes(r, 1)
    expect_same_as_in_process(r, sim)
    expect_no_live_references(r)
    if r.report is not None:
        display = [c["member"] for c in r.report["calls"]
                   if c["member"] in ("RefreshDisplay", "StatusBar")]
        r.check(display == ["RefreshDisplay", "StatusBar"] * 2, "display calls %r" % display)
    return r


def expect_second_already_running(r: Run) -> None:
    """The second start showed the already-running box alone, from a process of
    its own, and ended after OK."""
    second = r.second()
    second_boxes = [entry["box"] for entry in second["boxes"]]
    expect_box(r, 1, TITLE, "warning", ["OK"], text=ALREADY_RUNNING_TEXT, boxes=second_boxes,
               what="second exe's box")
    r.check(len(second_boxes) == 1 and not second["unexpected_boxes"],
            "second exe's boxes: %r, unexpected: %r"
            % ([b["text"] for b in second_boxes],
               [u["box"]["text"] for u in second["unexpected_boxes"]]))
    r.check(second["exe_exit_code"] == 0 and not second["exe_killed"],
            "second exe exit code %s" % second["exe_exit_code"])
    if second_boxes and r.boxes():
        r.check(second_boxes[0]["pid"] != r.boxes()[0]["pid"],
                "both boxes came from process %s" % second_boxes[0]["pid"])


def already_running(ctx: Context) -> Run:
    """A second exe started while the first waits at its info box: it shows only
    the already-running box and ends after OK, without attaching to CATIA; then
    the first converts as if it had run alone."""
    sim = ctx.sim_report(SAMPLE, ["ok"])
    # The same conversion alone, for what a second exe's attaching would leave
    # on the server's counters: attaching makes no member call, so the call
    # log cannot show it.
    alone = run(ctx, "already-running-alone", SAMPLE, ["OK"])
    r = run(ctx, "already-running", SAMPLE, ["OK"], second_at=1, second_answers=["OK"])
    expect_clean_run(r)
    expect_info_box(r, sim)
    expect_no_more_boxes(r, 1)
    expect_second_already_running(r)
    expect_same_as_in_process(r, sim)
    expect_no_live_references(r)
    expect_german_captions(alone)
    r.check(alone.report is not None and not alone.failures and alone.result["ok"],
            "the conversion alone: %s" % "; ".join(alone.result["errors"] + alone.failures))
    if r.report is not None and alone.report is not None:
        r.check(r.report["counters"] == alone.report["counters"],
                "the server was called beyond the one conversion: %r, alone %r"
                % (r.report["counters"], alone.report["counters"]))
    save_screenshot(r, 1, "already-running", entries=r.second()["boxes"])
    return r


def second_start_at_error_report(ctx: Context) -> Run:
    """A second exe started while a failed run shows its error report: that run
    converts no more, so the second start gets the already-running box, not
    the question whether to stop it; the failed run ends as it ends alone."""
    name = "error-report-second-start"
    fixture = paste_fault_fixture(ctx, name)
    sim = ctx.sim_report(fixture, ["ok", "ok"])
    r = run(ctx, name, fixture, ["OK", "OK"], second_at=2, second_answers=["OK"])
    expect_clean_run(r)
    expect_info_box(r, sim)
    expect_box(r, 2, TITLE, "error", ["OK"],
               contains=[str(PASTE_FAULT_NUMBER), PASTE_FAULT_DESCRIPTION])
    expect_no_more_boxes(r, 2)
    expect_second_already_running(r)
    expect_same_as_in_process(r, sim)
    expect_no_live_references(r)
    return r


def pause_in_open_body(sim: dict, n: int) -> int:
    """The call (from 1) right after the first progress put of the n-th open
    body: a point in the middle of the transfer, with the display held. Each
    open body's progress is put more than once (before each of its slow
    calls), always with its own text."""
    puts = {}
    for i, c in enumerate(sim["calls"]):
        if c["member"] == "StatusBar" and c["args"] and isinstance(c["args"][0], str) \
                and c["args"][0].startswith(PROGRESS_PREFIX):
            puts.setdefault(c["args"][0], i)
    return sorted(puts.values())[n - 1] + 2


def killed(ctx: Context) -> Run:
    """A run killed mid-transfer leaves CATIA with the refresh off and its progress
    in the status bar; the next start heals both with exactly four calls before
    its info box, answered Cancel, and reads the file alerts, which are on."""
    fixture = fixture_with_faults(ctx, "killed", [], application=USER_DISPLAY)
    full = ctx.sim_report(fixture, ["ok"])
    pause_at = pause_in_open_body(full, 3)
    r = run(ctx, "killed", fixture, ["OK"], server_args=["--pause-at-call", str(pause_at)],
            at_pause="kill", next_answers=["Cancel"])
    r.check(r.result["ok"], "run: %s" % "; ".join(r.result["errors"]))
    pause = r.result.get("pause") or {}
    r.check(pause.get("paused") is True and pause.get("killed_exit_code") == -signal.SIGKILL,
            "the exe was not killed while paused: %r" % pause)
    expect_info_box(r, full)
    following = r.result.get("next") or {"boxes": []}
    next_boxes = [entry["box"] for entry in following["boxes"]]
    expect_box(r, 1, INFO_TITLE, "information", ["OK", "Cancel"], boxes=next_boxes,
               what="next start's box", text=full["boxes"][0]["text"])
    r.check(len(next_boxes) == 1 and following.get("exe_exit_code") == 0,
            "next start: boxes %r, exit code %s" % ([b["text"] for b in next_boxes],
                                                     following.get("exe_exit_code")))
    if expect_server_report(r):
        calls = r.report["calls"]
        killed_run, next_run = calls[:pause_at], calls[pause_at:]
        r.check(killed_run == full["calls"][:pause_at],
                "the killed run's calls differ from the in-process run's first %d" % pause_at)
        left = {member: [c["args"][0] for c in killed_run if c["member"] == member and c["args"]]
                for member in ("RefreshDisplay", "StatusBar")}
        r.check(left["RefreshDisplay"][-1:] == [False]
                and left["StatusBar"][-1].startswith(PROGRESS_PREFIX),
                "what the killed run left: %r" % {k: v[-1:] for k, v in left.items()})
        r.check(next_run == [
            {"on": "Application", "member": "RefreshDisplay", "args": []},
            {"on": "Application", "member": "RefreshDisplay", "args": [True]},
            {"on": "Application", "member": "StatusBar", "args": []},
            {"on": "Application", "member": "StatusBar", "args": [""]},
            {"on": "Application", "member": "DisplayFileAlerts", "args": []},
        ], "the next start's calls: %r" % next_run)
        application = r.report["session"].get("application", {})
        r.check(application.get("refreshDisplay") is True and application.get("statusBar") == "",
                "display settings after the heal: %r" % application)
    return r


def stop_requested(answer: str) -> Callable[[Context], Run]:
    """A second start while the first converts asks whether to stop it. "Yes": the
    first stops after its current open body, with the same calls and session as
    the in-process run stopped there; "No": it converts fully."""
    def scenario(ctx: Context) -> Run:
        name = "stop-" + answer.lower()
        fixture = fixture_with_faults(ctx, name, [], application=USER_DISPLAY)
        full = ctx.sim_report(fixture, ["ok"])
        # Paused inside the third open body's steps: the next check point comes
        # before the fourth.
        pause_at = pause_in_open_body(full, 3)
        answers = ["OK", "OK"] if answer == "Yes" else ["OK"]
        r = run(ctx, name, fixture, answers, server_args=["--pause-at-call", str(pause_at)],
                at_pause="second", second_answers=[answer])
        expect_clean_run(r)
        expect_info_box(r, full)
        second = r.second()
        second_boxes = [entry["box"] for entry in second["boxes"]]
        expect_box(r, 1, TITLE, "question", ["Yes", "No"], text=STOP_QUESTION_TEXT,
                   boxes=second_boxes, what="second exe's box", default="No")
        r.check(len(second_boxes) == 1 and not second["unexpected_boxes"]
                and second["exe_exit_code"] == 0,
                "second exe: boxes %r, exit code %s" % ([b["text"] for b in second_boxes],
                                                         second["exe_exit_code"]))
        if answer == "Yes":
            expect_box(r, 2, TITLE, "information", ["OK"])
            expect_no_more_boxes(r, 2)
            lines = r.boxes()[1]["text"].split("\r") if len(r.boxes()) > 1 else []
            found = re.fullmatch(r"Übertragene offene Körper: (\d+)", lines[1]) \
                if len(lines) == 3 else None
            r.check(lines[:1] == [STOPPED_FIRST_LINE] and found is not None,
                    "stop box text %r" % lines)
            transferred = int(found.group(1)) if found else -1
            r.check(transferred == 3, "stopped after %d open bodies, not 3" % transferred)
            sim = ctx.sim_report(fixture, ["ok", "ok"], ["--stop-after", str(transferred)])
            r.check(sim["outcome"] == "stopped", "in-process outcome %r" % sim["outcome"])
            if len(r.boxes()) > 1:
                r.check(r.boxes()[1]["text"] == sim["boxes"][1]["text"], "stop box text differs")
            save_screenshot(r, 1, "stop-question", entries=second["boxes"])
            save_screenshot(r, 2, "stopped")
        else:
            expect_no_more_boxes(r, 1)
            sim = full
        expect_same_as_in_process(r, sim)
        expect_no_live_references(r)
        if r.report is not None:
            application = r.report["session"].get("application", {})
            r.check({k: application.get(k) for k in USER_DISPLAY} == USER_DISPLAY,
                    "display settings afterwards %r" % application)
        return r
    return scenario


def stop_asked_run_ended(ctx: Context) -> Run:
    """The "Yes" of a second start stops the run it asked about and no other: the
    asked run ends while the question is open (its new product cannot be made),
    the next start converts by the time the answer comes, and converts fully."""
    name = "stop-asked-run-ended"
    fixture = fixture_with_faults(ctx, name, [
        {"member": "Add", "call": 1, "number": -2147467259, "description": "kein Produkt"}],
        application=USER_DISPLAY)
    failed = ctx.sim_report(fixture, ["ok", "ok"])
    full = ctx.sim_report(fixture_with_faults(ctx, name + "-full", [], application=USER_DISPLAY),
                          ["ok"])
    # The first run is held in its window, right before its Documents.Add; the
    # next one inside its third open body's steps.
    first_pause = next(i for i, c in enumerate(failed["calls"], start=1)
                       if c["on"] == "Documents" and c["member"] == "Add")
    next_pause = len(failed["calls"]) + pause_in_open_body(full, 3)
    r = run(ctx, name, fixture, ["OK"],
            server_args=["--pause-at-call", str(first_pause), "--pause-at-call", str(next_pause)],
            at_pause="second-outlives", second_answers=["Yes"], first_after_pause=["OK"],
            next_answers=["OK"])
    expect_clean_run(r)
    expect_info_box(r, failed)
    expect_box(r, 2, TITLE, "error", ["OK"], contains=["kein Produkt"])
    expect_no_more_boxes(r, 2)
    second = r.second()
    second_boxes = [entry["box"] for entry in second["boxes"]]
    expect_box(r, 1, TITLE, "question", ["Yes", "No"], text=STOP_QUESTION_TEXT,
               boxes=second_boxes, what="second exe's box", default="No")
    r.check(len(second_boxes) == 1 and second["exe_exit_code"] == 0,
            "second exe: boxes %r, exit code %s" % ([b["text"] for b in second_boxes],
                                                     second["exe_exit_code"]))
    following = r.result.get("next") or {"boxes": [], "unexpected_boxes": []}
    next_boxes = [entry["box"] for entry in following["boxes"]]
    expect_box(r, 1, INFO_TITLE, "information", ["OK", "Cancel"], boxes=next_boxes,
               what="next start's box", text=full["boxes"][0]["text"])
    r.check(len(next_boxes) == 1 and not following["unexpected_boxes"]
            and following.get("exe_exit_code") == 0,
            "next start: boxes %r, unexpected %r, exit code %s"
            % ([b["text"] for b in next_boxes],
               [u["box"]["text"] for u in following["unexpected_boxes"]],
               following.get("exe_exit_code")))
    if expect_server_report(r):
        calls = r.report["calls"]
        r.check(calls[:len(failed["calls"])] == failed["calls"],
                "the asked run's calls differ from the in-process run's")
        r.check(calls[len(failed["calls"]):] == full["calls"],
                "the next run did not convert fully (%d calls, in-process %d)"
                % (len(calls) - len(failed["calls"]), len(full["calls"])))
    expect_no_live_references(r)
    return r


# --- The launcher macro -------------------------------------------------------

def macro_with_path(ctx: Context, name: str, exe_path: str, source: Path = MACRO) -> Path:
    """A copy of the macro whose path constant says exe_path, written as the
    macro is (Windows-1252, its line ends kept) to the scenario folder."""
    text = source.read_bytes().decode(MACRO_ENCODING)
    changed, count = MACRO_PATH_CONSTANT.subn(lambda m: m.group(1) + exe_path + m.group(3), text)
    if count != 1:
        raise RuntimeError("%s has %d path constants, not one" % (source, count))
    path = ctx.out / (name + ".CATScript")
    path.write_bytes(changed.encode(MACRO_ENCODING))
    return path


def crlf_only(data: bytes) -> bool:
    """Every line of data ends with CRLF: no lone CR or LF, and the last line ends too."""
    lines = data.count(MACRO_LINE_END)
    return (data.count(b"\n") == lines and data.count(b"\r") == lines
            and data.endswith(MACRO_LINE_END))


def macro_exe_path(source: Path = MACRO) -> str:
    """The program's path as the macro's constant gives it."""
    found = MACRO_PATH_CONSTANT.search(source.read_bytes().decode(MACRO_ENCODING))
    if not found:
        raise RuntimeError("no path constant in %s" % source)
    return found.group(2)


def drive_c() -> Path:
    """The prefix's drive C: on Linux (inside wine_env.sh)."""
    return Path(os.environ["WINEPREFIX"]) / "drive_c"


def drive_c_path(windows_path: str) -> Path:
    """Where a C:\\ path of the prefix lies on Linux."""
    if not windows_path.upper().startswith("C:\\"):
        raise ValueError("not on drive C: %s" % windows_path)
    return drive_c().joinpath(*windows_path[3:].split("\\"))


def quoted(path: str) -> str:
    """The command line the macro passes: the path in simple quotes, as CATIA's
    reference asks for a path with blanks (a path in double quotes, or in none,
    ends at its first blank there, and the fake server refuses to start it)."""
    return "'%s'" % path


# The members through which a macro starts a program.
SYSTEM_SERVICE = "SystemService"
START_IN_BACKGROUND = "ExecuteBackgroundProcessus"


def launcher_calls(command_line: str) -> list[dict]:
    """The macro's own member calls, in the served log before the program's."""
    return [{"on": "Application", "member": SYSTEM_SERVICE, "args": []},
            {"on": SYSTEM_SERVICE, "member": START_IN_BACKGROUND, "args": [command_line]}]


def run_macro(ctx: Context, name: str, macro: Path, answers: list[str], starts: bool,
              host_env: dict[str, str] | None = None, fixture: Path = SAMPLE) -> Run:
    """The macro run by script_host.exe against the fake server with the sample
    (or the given fixture). starts: the macro starts Gliederwerk.exe, whose
    boxes are answered; else the boxes are the macro's own. host_env: variables
    for the script host alone."""
    env = {"exe_env": host_env} if host_env else {}
    if starts:
        return run(ctx, name, fixture, answers,
                   launcher=[str(ctx.script_host), run_scenario.wine_path(macro)], **env)
    return run(ctx, name, fixture, answers, exe=ctx.script_host,
               exe_args=[run_scenario.wine_path(macro)], **env)


def expect_launched(r: Run, sim: dict, exe_path: str) -> None:
    """The macro started the program at exe_path, passed in simple quotes with
    no arguments, and returned at once, although the start answered a number
    other than 0 (the process id); the program then ran as if started directly
    (the in-process run sim)."""
    command_line = quoted(exe_path)
    r.check(r.result["ok"], "run: %s" % "; ".join(r.result["errors"]))
    launcher = r.result.get("launcher") or {}
    r.check(launcher.get("exit_code") == 0, "macro host: %r" % launcher)
    r.check(launcher.get("ended_at_first_box") is True,
            "the macro's host had not returned when the program showed its first box"
            " (or no box came): it waited")
    expect_info_box(r, sim)
    expect_no_more_boxes(r, len(sim["boxes"]))
    if not expect_server_report(r):
        return
    calls = r.report["calls"]
    r.check(calls[:2] == launcher_calls(command_line), "the macro's calls: %r" % calls[:2])
    r.check(calls[2:] == sim["calls"],
            "the program's calls differ from a direct start's (%d calls, direct %d)"
            % (len(calls) - 2, len(sim["calls"])))
    r.check(r.report["session"] == sim["session"], "session differs from the in-process run")
    started = r.report["started"]
    r.check(len(started) == 1 and started[0]["processId"] != 0
            and {k: v for k, v in started[0].items() if k != "processId"}
            == {"commandLine": command_line, "path": exe_path, "arguments": [], "exitCode": 0},
            "started: %r" % started)
    expect_no_live_references(r)


def macro_program_missing(ctx: Context) -> Run:
    """The macro's path points where no program is: one German box naming the
    path, nothing started, no member call served."""
    macro = macro_with_path(ctx, "macro-program-missing", ELSEWHERE_EXE)
    r = run_macro(ctx, "macro-program-missing", macro, ["OK"], starts=False)
    expect_clean_run(r)
    expect_box(r, 1, TITLE, "warning", ["OK"], topmost=False)
    expect_no_more_boxes(r, 1)
    text = r.boxes()[0]["text"] if r.boxes() else ""
    r.check(text.split("\r")[:2] == [MACRO_MISSING_FIRST_LINE, ELSEWHERE_EXE],
            "box text %r" % text)
    # Read in the macro's code page, its umlauts come out right.
    r.check(MACRO_MISSING_HINT in text, "box text %r lacks %r" % (text, MACRO_MISSING_HINT))
    if expect_server_report(r):
        r.check(r.report["calls"] == [], "member calls served: %r" % r.report["calls"])
        r.check(r.report["counters"]["Invoke"] == 0, "counters %r" % r.report["counters"])
        r.check(r.report["started"] == [], "started: %r" % r.report["started"])
    expect_no_live_references(r)
    save_screenshot(r, 1, "macro-missing")
    return r


def macro_start_refused(ctx: Context) -> Run:
    """The macro's path names a file that is no program: the fake's
    ExecuteBackgroundProcessus fails as CATIA's does, and the macro says so in
    one box with the error number; nothing started."""
    macro = ctx.out / "macro-start-refused.CATScript"
    not_a_program = run_scenario.wine_path(macro)
    macro = macro_with_path(ctx, "macro-start-refused", not_a_program)
    r = run_macro(ctx, "macro-start-refused", macro, ["OK"], starts=False)
    expect_start_failed(r, not_a_program)
    return r


def expect_start_failed(r: Run, exe_path: str, number: int | None = None) -> None:
    """The macro asked the fake to start exe_path, in simple quotes, and the
    start failed: one box with the error number (the given one, when given),
    nothing started."""
    expect_clean_run(r)
    expect_box(r, 1, TITLE, "error", ["OK"], topmost=False)
    expect_no_more_boxes(r, 1)
    lines = r.boxes()[0]["text"].split("\r") if r.boxes() else []
    found = (re.fullmatch(r"Fehlernummer: (-?\d+) \(0x([0-9A-F]{8})\)", lines[1])
             if len(lines) == 2 else None)
    r.check(lines[:1] == [MACRO_FAILED_FIRST_LINE] and found is not None, "box text %r" % lines)
    if found:
        r.check(int(found.group(1)) & 0xFFFFFFFF == int(found.group(2), 16),
                "the number and its hex differ: %r" % lines[1])
    if number is not None:
        shown = "Fehlernummer: %d (0x%08X)" % (number, number & 0xFFFFFFFF)
        r.check(lines[1:] == [shown], "box text %r, not %r" % (lines, shown))
    if expect_server_report(r):
        r.check(r.report["calls"] == launcher_calls(quoted(exe_path)),
                "member calls served: %r" % r.report["calls"])
        r.check(r.report["started"] == [], "started: %r" % r.report["started"])
    expect_no_live_references(r)


# VBScript's "Object doesn't support this property or method": an HRESULT in
# the facility of VBScript's own errors, which Err.Number gives as its low
# word, a small positive number.
NOT_SUPPORTED_HRESULT = 0x800A01B6 - (1 << 32)
NOT_SUPPORTED_NUMBER = 438


def macro_start_small_error_number(ctx: Context) -> Run:
    """The start of the program, which is there, fails with an error of
    VBScript's own facility, as with a CATIA whose SystemService lacks the
    method: the macro's box shows the positive number and its hex padded to
    eight digits; nothing started."""
    exe_path = run_scenario.wine_path(ctx.exe)
    macro = macro_with_path(ctx, "macro-start-small-error-number", exe_path)
    fixture = fixture_with_faults(ctx, "macro-start-small-error-number", [
        {"call": 1, "member": START_IN_BACKGROUND, "number": NOT_SUPPORTED_HRESULT,
         "description": "Objekt unterstützt diese Eigenschaft oder Methode nicht"}])
    r = run_macro(ctx, "macro-start-small-error-number", macro, ["OK"], starts=False,
                  fixture=fixture)
    expect_start_failed(r, exe_path, NOT_SUPPORTED_NUMBER)
    return r


def macro_without_file_system(ctx: Context) -> Run:
    """The script host cannot make the FileSystemObject (Wine's scrrun.dll taken
    away from it alone, as a site may block the object): the macro skips its
    check and asks for the start. Its path names no program, so the start fails,
    and the macro's own box says so with the error number, where a missing
    FileSystemObject would otherwise end it with a script error, and an
    unskipped check with the box of a missing program."""
    macro = macro_with_path(ctx, "macro-without-file-system", ELSEWHERE_EXE)
    r = run_macro(ctx, "macro-without-file-system", macro, ["OK"], starts=False,
                  host_env={"WINEDLLOVERRIDES": "scrrun=d"})
    expect_start_failed(r, ELSEWHERE_EXE)
    return r


def served_start_answers_process_ids(ctx: Context) -> Run:
    """The fake's ExecuteBackgroundProcessus answers a good start with the
    started process's id, a number that is not 0 and differs from start to
    start, as a real CATIA may answer any number (the reference calls it "non
    significative"): a test macro starts a program twice (the script host,
    which ends at once without arguments) and shows the two answers."""
    program = run_scenario.wine_path(ctx.script_host)
    start = "CATIA.%s.%s(\"%s\")" % (SYSTEM_SERVICE, START_IN_BACKGROUND, quoted(program))
    macro = ctx.out / "served-start-answers.CATScript"
    macro.write_bytes(("Sub CATMain()\r\n"
                       "    Dim first, second\r\n"
                       "    first = %s\r\n"
                       "    second = %s\r\n"
                       "    MsgBox first & \" \" & second, vbInformation, \"%s\"\r\n"
                       "End Sub\r\n" % (start, start, TITLE)).encode(MACRO_ENCODING))
    r = run_macro(ctx, "served-start-answers-process-ids", macro, ["OK"], starts=False)
    expect_clean_run(r)
    expect_box(r, 1, TITLE, "information", ["OK"], topmost=False)
    answers = r.boxes()[0]["text"].split(" ") if r.boxes() else []
    if expect_server_report(r):
        ids = [str(started["processId"]) for started in r.report["started"]]
        r.check(len(ids) == 2 and answers == ids and "0" not in ids and ids[0] != ids[1],
                "the starts answered %r; the started processes' ids are %r" % (answers, ids))
    expect_no_live_references(r)
    return r


def macro_path_with_umlaut(ctx: Context) -> Run:
    """The program copied to a folder with a space and an umlaut, the macro's
    constant changed to it: the macro starts it there."""
    target = drive_c_path(UMLAUT_EXE)
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(ctx.exe, target)
    try:
        macro = macro_with_path(ctx, "macro-path-with-umlaut", UMLAUT_EXE)
        sim = ctx.sim_report(SAMPLE, ["cancel"])
        r = run_macro(ctx, "macro-path-with-umlaut", macro, ["Cancel"], starts=True)
    finally:
        shutil.rmtree(target.parent)
    expect_launched(r, sim, UMLAUT_EXE)
    return r


def skipped(ctx: Context, reason: str) -> Run:
    r = Run(result={"ok": True, "errors": [], "boxes": [], "unexpected_boxes": []},
            report=None, fixture=None, ctx=ctx)
    r.skip = reason
    return r


# What the ZIP holds and the MSI installs, side by side.
RELEASE_FILES = ("Gliederwerk.exe", "Gliederwerk-Pruefung.exe", "LIESMICH.txt", "Lizenzen.txt",
                 MACRO.name)


def release_files(dist: Path) -> tuple[Path, Path] | str:
    """The MSI and the ZIP of the one version in the release folder; or why not."""
    msis = sorted(dist.glob("Gliederwerk-*-x64.msi"))
    if len(msis) != 1:
        return "%d MSIs Gliederwerk-*-x64.msi in %s" % (len(msis), dist)
    version = msis[0].name[len("Gliederwerk-"):-len("-x64.msi")]
    archive = dist / ("Gliederwerk-%s-win64.zip" % version)
    if not archive.exists():
        return "no %s beside %s" % (archive.name, msis[0].name)
    return msis[0], archive


def msiexec(*args: str) -> int:
    """msiexec under Wine, waited for until no msiexec process of the prefix is
    left; its exit code."""
    done = subprocess.run(["wine", "msiexec", *args], stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    run_scenario.wait_until_ended("msiexec", 120.0)
    return done.returncode


def macro_starts_installed(ctx: Context) -> Run:
    """The MSI installed with /qn; the macro, unchanged from the ZIP, starts the
    installed program, which converts the sample as a direct start does."""
    if ctx.dist is None:
        return skipped(ctx, "no release folder (GLIEDERWERK_DIST_DIR / --dist is empty)")
    found = release_files(ctx.dist)
    if isinstance(found, str):
        return skipped(ctx, found)
    msi, archive = found
    unpacked = ctx.out / "macro-starts-installed.zip"
    if unpacked.exists():
        shutil.rmtree(unpacked)
    with zipfile.ZipFile(archive) as z:
        names = sorted(z.namelist())
        z.extractall(unpacked)
    macro = unpacked / MACRO.name
    installed_exe = macro_exe_path(macro)
    code = msiexec("/i", run_scenario.wine_path(msi), "/qn")
    try:
        sim = ctx.sim_report(SAMPLE, ["ok"])
        r = run_macro(ctx, "macro-starts-installed", macro, ["OK"], starts=True)
        r.check(code == 0, "msiexec /i exit code %d" % code)
        r.check(names == sorted(RELEASE_FILES),
                "the ZIP holds %r" % names)
        r.check(macro.read_bytes() == MACRO.read_bytes(), "the ZIP's macro differs from the repo's")
        for what, data in (("the repo's", MACRO.read_bytes()), ("the ZIP's", macro.read_bytes())):
            r.check(crlf_only(data), "%s macro has line ends other than CRLF" % what)
        beside = drive_c_path(installed_exe).parent / MACRO.name
        r.check(beside.exists() and beside.read_bytes() == MACRO.read_bytes(),
                "the MSI put no macro beside the exe, or another one: %s" % beside)
        expect_launched(r, sim, installed_exe)
    finally:
        msiexec("/x", run_scenario.wine_path(msi), "/qn")
    return r


# What the binding's "is a kind" check must accept for each probed object,
# across the process boundary, follows from its type (served_kinds). The
# objects the probe reaches in types.json, with their types; a document of a
# kind the type library lacks gets a type made at run time.
PROBE_TYPES = {
    "application": "Application",
    "documents": "Documents",
    "document:Typen.CATPart": "PartDocument",
    "document:Baugruppe.CATProduct": "ProductDocument",
    "document:Zeichnung.CATDrawing": "DrawingDocument",
    "document:Ablauf.CATProcess": "ProcessDocument",
    "selection": "Selection",
    "part": "Part",
    "bodies": "Bodies",
    "body": "Body",
    "hybridBodies": "HybridBodies",
    "hybridBody": "HybridBody",
    "hybridShapes": "HybridShapes",
    "partHybridBodies": "HybridBodies",
    "product": "Product",
    "windows": "Windows",
    "window": "Window",
    "viewer": "Viewer",
}


# The names the probe asks of GetIDsOfNames, and whether the application and
# its documents collection know them: a member in the type library's spelling
# only, and neither a member of another interface nor a method of IDispatch
# itself.
PROBE_NAMES = {
    # name: (known on the application, known on the documents)
    "Documents": (True, False),
    "documents": (False, False),
    "Count": (False, True),
    "COUNT": (False, False),
    "Item": (False, True),
    "QueryInterface": (False, False),
    "GetIDsOfNames": (False, False),
}


def served_bases() -> dict[str, str]:
    """Each interface of the served type library and the one it derives from."""
    idl = SERVED_IDL.read_text(encoding="utf-8")
    bases = dict(re.findall(r"^\s*interface\s+(\w+)\s*:\s*(\w+)\s*\{", idl, re.MULTILINE))
    if "Document" not in bases:
        raise RuntimeError("no interface Document in %s" % SERVED_IDL)
    return bases


def served_kinds(type_name: str, bases: dict[str, str]) -> list[str]:
    """What the binding's "is a kind" check must accept for an object of the type,
    across the process boundary: the type and its bases in the served type
    library, up to IDispatch. A type made at run time derives from Document,
    and its own name is no kind the probe asks about."""
    kinds = [type_name if type_name in bases else "Document"]
    while kinds[-1] in bases:
        kinds.append(bases[kinds[-1]])
    return kinds


# --- The site check (Gliederwerk-Pruefung.exe) -------------------------------

CHECK_TITLE = "Gliederwerk-Prüfung"


def check_points(r: Run) -> int:
    """The number of points the check's info box names ("Sie prüft N Punkte
    im Verhalten von CATIA"); every other count of the run is held against it, and
    the report's JSON lists that many points. 0 when the box is missing."""
    boxes = r.boxes()
    found = re.search(r"Sie prüft (\d+) Punkte im Verhalten von CATIA\.", boxes[0]["text"]) \
        if boxes else None
    r.check(found is not None, "the info box names no number of points")
    return int(found.group(1)) if found else 0


def session_outline(session: dict) -> dict:
    """What the site check's JSON holds of a session: the documents by name and
    type, the active one, the user's settings."""
    application = session.get("application", {})
    return {"activeDocument": session.get("activeDocument"),
            "documents": [(d["name"], d["type"]) for d in session["documents"]],
            "refreshDisplay": application.get("refreshDisplay", True),
            "statusBar": application.get("statusBar", ""),
            "displayFileAlerts": application.get("displayFileAlerts", True)}


def without_windows(documents: list[dict]) -> list[dict]:
    """The documents as a dump writes them, but for their windows, which a
    conversion arranges."""
    return [{k: v for k, v in d.items() if k != "window"} for d in documents]


# The slow calls that are CATIA's own work in a conversion; every other call,
# and the time between the calls, is Gliederwerk's share.
CATIAS_OWN_WORK = ['AddNewComponent("Part", …)', "Paste", "Copy"]


def expect_call_kinds(r: Run, text: str, conversion: dict) -> None:
    """The report's table of the conversion's calls by their kind, slowest
    first, as its JSON holds them: the part child, the paste and the copy once
    for each of the test part's open bodies, every call of the conversion in
    one kind, and the share and the estimate from the JSON's figures."""
    section = text[text.find("Zeit nach Art des Aufrufs, die langsamste zuerst:\r\n"):]
    rows = re.findall(r"^    (.+?) {2,} *(\d+) +(\d+,\d) ms +(\d+,\d) ms\r$", section, re.MULTILINE)
    kinds = conversion.get("callKinds", [])
    r.check(len(rows) > 0 and [row[0] for row in rows] == [k["kind"] for k in kinds],
            "the table's kinds %r, the JSON's %r" % ([row[0] for row in rows],
                                                   [k["kind"] for k in kinds]))
    shown = lambda ms: ("%.1f" % ms).replace(".", ",")
    for row, kind in zip(rows, kinds):
        r.check((int(row[1]), row[2], row[3]) == (kind["calls"], shown(kind["totalMilliseconds"]),
                                                  shown(kind["medianMilliseconds"])),
                "the table's row %r, the JSON's %r" % (row, kind))
    totals = [k["totalMilliseconds"] for k in kinds]
    r.check(totals == sorted(totals, reverse=True), "not slowest first: %r" % totals)
    counts = {k["kind"]: k["calls"] for k in kinds}
    open_bodies = conversion.get("openBodies", 0)
    for kind in CATIAS_OWN_WORK:
        r.check(counts.get(kind) == open_bodies,
                "%s: %r calls for %d open bodies" % (kind, counts.get(kind), open_bodies))
    r.check(sum(counts.values()) == conversion.get("calls"),
            "the kinds' calls %d, the conversion's %r" % (sum(counts.values()),
                                                         conversion.get("calls")))
    total = conversion.get("milliseconds", 0)
    between = conversion.get("betweenCallsMilliseconds", -1)
    r.check(total > 0 and abs(sum(totals) + between - total) < 1e-6 * total,
            "the kinds %r and the time between the calls %r make %r" % (sum(totals), between, total))
    catias = sum(k["totalMilliseconds"] for k in kinds if k["kind"] in CATIAS_OWN_WORK)
    percent = conversion.get("gliederwerkPercent")
    r.check(percent is not None and total > 0 and abs(percent - 100 * (total - catias) / total) < 1e-6,
            "Gliederwerk's share %r of %r ms, CATIA's own work %r ms" % (percent, total, catias))
    if percent is not None:
        r.check(("Anteil von Gliederwerk (alles außer AddNewComponent(\"Part\", …), Paste und "
                 "Copy): %s %% der Umwandlung (%s ms)\r\n" % (shown(percent), shown(total)))
                in section, "no share line for %r %% of %r ms" % (percent, total))
    estimate = conversion.get("estimate") or {}
    r.check(estimate.get("openBodies") == 100 and estimate.get("milliseconds", 0) > total,
            "the estimate for 100 open bodies %r, the test part's conversion %r ms"
            % (estimate, total))
    # The time between the calls in each open body's span to the next one,
    # its median 100 times in the estimate, what the test part took beyond its
    # open bodies' medians once.
    spans = conversion.get("betweenCallsPerOpenBodyMilliseconds", [])
    r.check(len(spans) == open_bodies - 1 and all(s >= 0 for s in spans)
            and sum(spans) <= between * (1 + 1e-9),
            "the time between the calls per open body %r, %r in all" % (spans, between))
    if estimate and spans:
        ordered = sorted(spans)
        middle = len(ordered) // 2
        median = ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2
        once = max(between - open_bodies * median, 0)
        near = lambda a, b: abs(a - b) <= 1e-9 * max(abs(b), 1)
        r.check(median > 0 and near(estimate.get("betweenCallsPerOpenBodyMilliseconds", -1), median)
                and near(estimate.get("betweenCallsOnceMilliseconds", -1), once)
                and near(estimate.get("betweenCallsMilliseconds", -1), once + 100 * median)
                and near(estimate.get("callsMilliseconds", -1) + estimate["betweenCallsMilliseconds"],
                         estimate["milliseconds"]),
                "the estimate's parts %r from the time between the calls per open body %r"
                % (estimate, spans))
        lines = ["Geschätzt für 100 offene Körper: %s ms (%s s)"
                 % (shown(estimate["milliseconds"]), shown(estimate["milliseconds"] / 1000)),
                 "    aus den Medianen: die Aufrufe, die jeder offene Körper macht, 100-mal, "
                 "die übrigen so oft wie beim Testteil (%s ms);"
                 % shown(estimate.get("callsMilliseconds", 0)),
                 "    dazu die Zeit zwischen den Aufrufen: ihr Median von einem offenen Körper "
                 "zum nächsten (%s ms) 100-mal, die übrige wie beim Testteil (%s ms)"
                 % (shown(median), shown(once))]
        r.check("\r\n".join(lines) + "\r\n" in section, "no estimate lines %r" % lines)


# The local time the site check's exe reads in the site-check scenario: a day
# that is not its month, so that the two swapped would show, standing still,
# so that an earlier check of the same second can have taken the report's
# first name.
CHECK_CLOCK = "2026-12-19 08:30:05"
CHECK_CLOCK_SHOWN = "19.12.2026 08:30:05"
CHECK_FIRST_NAME = "Gliederwerk-Pruefung-2026-12-19-083005"


def standing_clock(local_time: str) -> dict[str, str]:
    """The environment in which a Wine process's clock stands at local_time
    (YYYY-MM-DD hh:mm:ss): libfaketime preloaded into that process alone. Its
    monotonic clock, which the check's times and Wine's waits use, runs on."""
    found = sorted(Path("/usr/lib").glob("*/faketime/libfaketime.so.1")) + \
        sorted(Path("/usr/lib").glob("faketime/libfaketime.so.1"))
    if not found:
        raise RuntimeError("libfaketime.so.1 not found (Debian's package faketime)")
    return {"LD_PRELOAD": str(found[0]), "FAKETIME": local_time,
            "FAKETIME_DONT_FAKE_MONOTONIC": "1"}


def user_documents() -> Path:
    """The Documents folder of the prefix's user, on Linux."""
    users = [d for d in (drive_c() / "users").iterdir() if d.name != "Public"]
    if len(users) != 1:
        raise RuntimeError("not one user in the prefix: %r" % users)
    return users[0] / "Documents"


# The closing box's first line: every point as expected, or how many differ.
def check_all_expected(points: int) -> str:
    return "Alle %d Punkte sind wie erwartet." % points


def check_differing(differing: int, points: int) -> str:
    return "%d von %d Punkten weichen ab." % (differing, points)


def site_check(ctx: Context) -> Run:
    """The site check against the fake CATIA: every point as expected, the
    report in the user's Documents folder, its JSON a fixture of the session
    the fake ends with, and that session the one it began with. The check
    starts on 19 December, in the second of an earlier check whose report and
    JSON took the first name: both of this one's take the name with "-2", and
    its name and its header give that day."""
    name = "site-check"
    documents = user_documents()
    documents.mkdir(parents=True, exist_ok=True)
    earlier = {documents / (CHECK_FIRST_NAME + ext): b"earlier check " + ext.encode()
               for ext in (".txt", ".json")}
    for path, content in earlier.items():
        path.write_bytes(content)
    # A site whose new parts would get a geometrical set and whose cache is on:
    # values the fake's controllers answer over COM, which the report names.
    fixture = fixture_with_faults(ctx, name, [], application={
        "statusBar": "Bereit", "partInfrastructure": {"NewWithGS": True},
        "cache": {"ActivationMode": True}})
    before = ctx.sim_report(fixture, [])["session"]
    r = run(ctx, name, fixture, ["OK", "OK"], exe=ctx.check_exe, box_timeout_s=240.0,
            exe_env=standing_clock(CHECK_CLOCK))
    expect_clean_run(r)
    points = check_points(r)
    expect_box(r, 1, CHECK_TITLE, "information", ["OK", "Cancel"],
               contains=["Sie prüft %d Punkte im Verhalten von CATIA." % points,
                         "Ihre eigenen Dokumente bleiben unberührt."])
    first_line = check_all_expected(points)
    expect_box(r, 2, CHECK_TITLE, "information", ["OK"], contains=[first_line])
    expect_no_more_boxes(r, 2)
    lines = r.boxes()[1]["text"].split("\r") if len(r.boxes()) > 1 else []
    r.check(lines[:2] == [first_line, "Bericht gespeichert unter:"] and len(lines) == 3,
            "closing box lines %r" % lines)
    if len(lines) == 3:
        windows_path = lines[2]
        r.check(re.fullmatch(r"C:\\users\\[^\\]+\\Documents\\" + CHECK_FIRST_NAME + r"-2\.txt",
                             windows_path, re.IGNORECASE) is not None,
                "report path %r" % windows_path)
        text_file = drive_c_path(windows_path)
        json_file = text_file.with_suffix(".json")
        r.check(text_file.exists() and json_file.exists(), "report files missing: %s" % text_file)
        # The prefix's own Documents folder, not a link out of it (to the Unix
        # home, which other runs side by side share).
        prefix = Path(os.environ["WINEPREFIX"]).resolve()
        r.check(prefix in text_file.resolve().parents,
                "the report lies outside the prefix: %s" % text_file.resolve())
        if text_file.exists() and json_file.exists():
            raw = text_file.read_bytes()
            r.check(raw.startswith(b"\xef\xbb\xbfGliederwerk-Pr\xc3\xbcfung\r\n"),
                    "report begins %r" % raw[:40])
            text = raw.decode("utf-8-sig")
            for part in ["Gestartet: %s\r\n" % CHECK_CLOCK_SHOWN,
                         "Ergebnis: Alle %d Punkte wie erwartet\r\n" % points,
                         "CATIA: Version 5, Release 33, Service Pack 0\r\n",
                         "Gliederwerk: 1.0.0\r\n", "Nicht geprüft\r\n",
                         # The settings, as the fake server's controllers answer them.
                         "Einstellungen von CATIA\r\n", "    NewWithGS: ja\r\n",
                         "    NewWithPanel: nein\r\n", "    ActivationMode: ja\r\n",
                         "Alle Dokumente der Prüfung sind geschlossen"]:
                r.check(part in text, "report lacks %r" % part)
            r.check(text.count(": wie erwartet\r\n") == points,
                    "points as expected: %d" % text.count(": wie erwartet\r\n"))
            r.check(re.search(r"^Windows: \d+\.\d+\.\d+\r$", text, re.MULTILINE) is not None,
                    "no Windows version in the report")
            saved = ctx.out / name / "report"
            saved.mkdir(exist_ok=True)
            written = json.loads(json_file.read_text(encoding="utf-8"))
            r.check(written["check"].get("started") == CHECK_CLOCK_SHOWN,
                    "the JSON's start: %r" % written["check"].get("started"))
            listed = written["check"]["points"]
            r.check(len(listed) == points, "the JSON lists %d points" % len(listed))
            expect_call_kinds(r, text, written["check"].get("conversion", {}))
            settings = written.get("application", {})
            r.check(settings.get("partInfrastructure", {}).get("NewWithGS") is True
                    and settings.get("partInfrastructure", {}).get("NewWithPanel") is False
                    and settings.get("cache") == {"ActivationMode": True},
                    "the JSON's settings: %r" % settings)
            shutil.copyfile(text_file, saved / text_file.name)
            shutil.copyfile(json_file, saved / json_file.name)
            # The JSON loads into gliederwerk-sim as a fixture, as the session
            # the fake ended with.
            loaded = ctx.sim_report(json_file, [])["session"]
            if expect_server_report(r):
                after = r.report["session"]
                r.check(session_outline(loaded) == session_outline(after),
                        "the report's JSON loads as %r, the fake ended with %r"
                        % (session_outline(loaded), session_outline(after)))
                r.check(session_outline(after) == session_outline(before),
                        "the fake's session after the check: %r, before %r"
                        % (session_outline(after), session_outline(before)))
                r.check(without_windows(after["documents"]) ==
                        without_windows(before["documents"]),
                        "the user's documents changed")
            text_file.unlink()
            json_file.unlink()
    for path, content in earlier.items():
        r.check(path.exists() and path.read_bytes() == content,
                "the earlier check's %s changed" % path.name)
        path.unlink(missing_ok=True)
    expect_no_live_references(r)
    save_screenshot(r, 1, "check-info")
    save_screenshot(r, 2, "check-closing")
    return r


# The closing box's last line when points differ: to whom to send the report.
CHECK_FOR_MAINTAINER = ("Bitte senden Sie den Bericht und die gleichnamige JSON-Datei im selben "
                        "Ordner an die Person, die Gliederwerk bei Ihnen betreut.")
# What the conversion point notes of a spoiled paste, as Gliederwerk's own
# report words it, by the faults that spoil it.
CHECK_SPOILED_PASTES = {
    "empty": ([{"member": "Paste", "call": 1, "pastes": "empty"}],
              "Befund: Der offene Körper „Kontur“ wurde in „AS_Pruefplatte_Kontur“ eingefügt, "
              "dort stimmt aber die Anzahl der Elemente nicht (kopiert: 2, angekommen: 0)."),
    "lost-twice": ([{"member": "Paste", "call": 2, "pastes": "nothing"},
                    {"member": "Paste", "call": 3, "pastes": "nothing"}],
                   "Befund: Der offene Körper „Bohrungen“ wurde zweimal in "
                   "„AS_Pruefplatte_Bohrungen“ eingefügt, ist aber beide Male nicht angekommen."),
}


def expect_differing_report(ctx: Context, r: Run, name: str,
                            differing: set[str]) -> tuple[Path, Path, dict] | None:
    """The check's boxes when exactly the points `differing` differ: its info
    box, then the closing warning with their count, the report's path and to
    whom to send it; the report's text and JSON beside each other, copied into
    the run's output and taken out of the prefix. Answers the copies of the
    report's text and JSON files and the JSON, or None when they are missing."""
    expect_box(r, 1, CHECK_TITLE, "information", ["OK", "Cancel"])
    expect_box(r, 2, CHECK_TITLE, "warning", ["OK"])
    expect_no_more_boxes(r, 2)
    lines = r.boxes()[1]["text"].split("\r") if len(r.boxes()) > 1 else []
    r.check(len(lines) == 4 and lines[1] == "Bericht gespeichert unter:"
            and lines[3] == CHECK_FOR_MAINTAINER, "closing box lines %r" % lines)
    if len(lines) != 4:
        return None
    text_file = drive_c_path(lines[2])
    json_file = text_file.with_suffix(".json")
    r.check(text_file.exists() and json_file.exists(), "report files missing: %s" % text_file)
    if not (text_file.exists() and json_file.exists()):
        return None
    written = json.loads(json_file.read_text(encoding="utf-8"))
    points = written["check"]["points"]
    seen = {p["id"] for p in points if p["status"] != "asExpected"}
    r.check(seen == differing, "points not as expected: %r" % seen)
    r.check(lines[0] == check_differing(len(differing), len(points)),
            "closing box's first line %r, %d points" % (lines[0], len(points)))
    saved = ctx.out / name / "report"
    saved.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(text_file, saved / text_file.name)
    shutil.copyfile(json_file, saved / json_file.name)
    text_file.unlink()
    json_file.unlink()
    return saved / text_file.name, saved / json_file.name, written


def site_check_spoiled_paste(kind: str) -> Callable[[Context], Run]:
    """The site check against the fake CATIA whose clipboard spoils a paste of
    the check's conversion: the closing box says that one point differs and
    to whom to send the report, the report names the finding as Gliederwerk's
    own report would, and the fake's session is back as it was: the check's
    documents closed, RefreshDisplay on, the user's status text."""
    def scenario(ctx: Context) -> Run:
        name = "site-check-paste-" + kind
        faults, finding = CHECK_SPOILED_PASTES[kind]
        fixture = fixture_with_faults(ctx, name, faults, application={"statusBar": "Bereit"})
        before = ctx.sim_report(fixture, [])["session"]
        r = run(ctx, name, fixture, ["OK", "OK"], exe=ctx.check_exe, box_timeout_s=240.0)
        expect_clean_run(r)
        report = expect_differing_report(ctx, r, name, {"conversion"})
        if report is not None:
            text_file, _, _ = report
            text = text_file.read_bytes().decode("utf-8-sig")
            r.check("     " + finding + "\r\n" in text, "report lacks %r" % finding)
            r.check("Alle Dokumente der Prüfung sind geschlossen" in text,
                    "the report does not say all is closed")
        if expect_server_report(r):
            after = r.report["session"]
            r.check(session_outline(after) == session_outline(before),
                    "the fake's session after the check: %r, before %r"
                    % (session_outline(after), session_outline(before)))
            r.check(without_windows(after["documents"]) == without_windows(before["documents"]),
                    "the user's documents changed")
        expect_no_live_references(r)
        if kind == "empty":
            save_screenshot(r, 2, "check-closing-differs")
        return r
    return scenario


# The two rows in which the simulated CATIA's model 1 answered otherwise than
# today's: the status bar kept a client's text after Selection calls, and a
# Paste left its target selected. Today's deviations for them, and the points
# that see them.
MODEL_1_DEVIATIONS = {"statusBarAfterSelection": "kept", "selectionAfterPaste": "target"}
MODEL_1_POINTS = {"statusAfterSelection", "selectionAfterPaste"}


def site_check_model_1(ctx: Context) -> Run:
    """The site check against a fake CATIA that answers as the simulated
    CATIA's model 1 did: the two points of those rows differ, the report's
    JSON asks for their deviations under "model": 2, and its conversion point,
    Gliederwerk's own code, is as expected. Written as the check before model 2
    wrote it (no "model", no deviation of those rows), the JSON still loads
    into gliederwerk-sim as a session with both deviations."""
    name = "site-check-model-1"
    fixture = json.loads(SAMPLE.read_text(encoding="utf-8"))
    fixture["application"] = {"statusBar": "Bereit"}
    fixture["deviations"] = MODEL_1_DEVIATIONS
    path = ctx.out / (name + ".fixture.json")
    path.write_text(json.dumps(fixture, ensure_ascii=False, indent=1), encoding="utf-8")
    before = ctx.sim_report(path, [])["session"]
    r = run(ctx, name, path, ["OK", "OK"], exe=ctx.check_exe, box_timeout_s=240.0)
    expect_clean_run(r)
    report = expect_differing_report(ctx, r, name, MODEL_1_POINTS)
    if report is not None:
        _, json_file, written = report
        r.check(written.get("model") == 2 and written.get("deviations") == MODEL_1_DEVIATIONS,
                "the JSON's model %r and deviations %r"
                % (written.get("model"), written.get("deviations")))
        loaded = ctx.sim_report(json_file, [])["session"]
        r.check(loaded.get("deviations") == MODEL_1_DEVIATIONS,
                "the JSON loads with the deviations %r" % loaded.get("deviations"))
        earlier = {k: v for k, v in written.items() if k not in ("model", "deviations")}
        earlier_file = json_file.parent / "earlier.json"
        earlier_file.write_text(json.dumps(earlier, ensure_ascii=False, indent=1),
                                encoding="utf-8")
        loaded = ctx.sim_report(earlier_file, [])["session"]
        r.check(loaded.get("deviations") == MODEL_1_DEVIATIONS,
                "as the earlier check wrote it, the JSON loads with the deviations %r"
                % loaded.get("deviations"))
    if expect_server_report(r):
        after = r.report["session"]
        r.check(session_outline(after) == session_outline(before),
                "the fake's session after the check: %r, before %r"
                % (session_outline(after), session_outline(before)))
    expect_no_live_references(r)
    return r


# The first calls of a start after a killed check: the heal of the display
# settings, which ends with the file alerts read.
CHECK_HEAL_READS = [
    {"on": "Application", "member": "RefreshDisplay", "args": []},
    {"on": "Application", "member": "StatusBar", "args": []},
    {"on": "Application", "member": "DisplayFileAlerts", "args": []},
]


def run_killed_check(ctx: Context, name: str, fixture: Path,
                     kill_after: Callable[[list[dict], Run], int | None],
                     heal: list[dict]) -> tuple[Run, dict | None]:
    """Runs the check once whole on `fixture`, then again, killed at the call
    after the one that `kill_after` picks from the whole check's calls (from
    0; None: it has noted why on the whole run); the next start, answered
    Cancel, shows the info box after making the calls CHECK_HEAL_READS and
    then `heal`. Answers the killed run and the fake's session after the next
    start (None when there is no server report)."""
    whole = run(ctx, name + "-whole", fixture, ["OK", "OK"], exe=ctx.check_exe,
                box_timeout_s=240.0)
    if whole.report is None or whole.failures or not whole.result["ok"]:
        whole.failures.append("the check alone: %s" % "; ".join(whole.result["errors"]))
        return whole, None
    calls = whole.report["calls"]
    last = kill_after(calls, whole)
    if last is None:
        return whole, None
    # The pause counts calls from 1: the call after `last`.
    pause_at = last + 2
    r = run(ctx, name, fixture, ["OK"], exe=ctx.check_exe,
            server_args=["--pause-at-call", str(pause_at)], at_pause="kill",
            next_answers=["Cancel"], pause_timeout_s=240.0)
    r.check(r.result["ok"], "run: %s" % "; ".join(r.result["errors"]))
    pause = r.result.get("pause") or {}
    r.check(pause.get("paused") is True and pause.get("killed_exit_code") == -signal.SIGKILL,
            "the check was not killed while paused: %r" % pause)
    following = r.result.get("next") or {"boxes": []}
    next_boxes = [entry["box"] for entry in following["boxes"]]
    expect_box(r, 1, CHECK_TITLE, "information", ["OK", "Cancel"], boxes=next_boxes,
               what="next start's box")
    if not expect_server_report(r):
        return r, None
    served = r.report["calls"]
    r.check(served[:pause_at] == calls[:pause_at],
            "the killed check's calls differ from the whole check's first %d" % pause_at)
    r.check(served[pause_at:] == CHECK_HEAL_READS + heal,
            "the next start's calls: %r" % served[pause_at:])
    return r, r.report["session"]


def site_check_killed(ctx: Context) -> Run:
    """The site check killed while it closes its documents, with CATIA's file
    alerts off: the next start heals them before its info box, answered
    Cancel."""
    name = "site-check-killed"
    fixture = fixture_with_faults(ctx, name, [], application={"statusBar": "Bereit"})

    def cleanup_alerts_off(calls: list[dict], _: Run) -> int:
        # The cleanup's is the last.
        return [i for i, c in enumerate(calls)
                if c["member"] == "DisplayFileAlerts" and c["args"] == [False]][-1]

    r, session = run_killed_check(
        ctx, name, fixture, cleanup_alerts_off,
        [{"on": "Application", "member": "DisplayFileAlerts", "args": [True]}])
    if session is not None:
        application = session.get("application", {})
        r.check(application.get("displayFileAlerts", True) is True,
                "the file alerts after the heal: %r" % application)
    return r


# The check's note of the user's HybridDesignMode while it holds another value
# (%LOCALAPPDATA%\\Gliederwerk), as the prefix's drive C: holds it.
DESIGN_MODE_NOTE = "users/*/AppData/Local/Gliederwerk/Pruefung-HybridDesignMode.txt"


def design_mode_puts(calls: list[dict]) -> list[tuple[int, bool]]:
    """The puts of HybridDesignMode among the served calls: index and value."""
    return [(i, c["args"][0]) for i, c in enumerate(calls)
            if c["on"] == "PartInfrastructureSettingAtt" and c["member"] == "HybridDesignMode"
            and c["args"]]


def site_check_hybrid(ctx: Context) -> Run:
    """The site check against a fake CATIA with hybrid design on, as CATIA's
    default is: every point as expected, HybridDesignMode put off right before
    the test part's Bodies.Add calls and back on right after them, never
    saved, the report saying so, the hybridBody point, and no note left."""
    name = "site-check-hybrid"
    fixture = fixture_with_faults(ctx, name, [], application={
        "statusBar": "Bereit", "partInfrastructure": {"HybridDesignMode": True}})
    before = ctx.sim_report(fixture, [])["session"]
    r = run(ctx, name, fixture, ["OK", "OK"], exe=ctx.check_exe, box_timeout_s=240.0)
    expect_clean_run(r)
    points = check_points(r)
    expect_box(r, 2, CHECK_TITLE, "information", ["OK"],
               contains=[check_all_expected(points)])
    expect_no_more_boxes(r, 2)
    lines = r.boxes()[1]["text"].split("\r") if len(r.boxes()) > 1 else []
    if len(lines) == 3:
        text_file = drive_c_path(lines[2])
        json_file = text_file.with_suffix(".json")
        r.check(text_file.exists() and json_file.exists(), "report files missing: %s" % text_file)
        if text_file.exists() and json_file.exists():
            text = text_file.read_bytes().decode("utf-8-sig")
            for part in ["    HybridDesignMode: ja\r\n    LinkedExternalReferences: nein\r\n",
                         "    für die Körper des Testteils: auf „nein“ gesetzt, danach wieder "
                         "auf „ja“; zurückgelesen: „ja“\r\n",
                         "    für den hybriden Körper (Punkt hybridBody): war schon „ja“, "
                         "nicht geändert\r\n",
                         "     HybridBodies des hybriden Körpers: Nothing\r\n",
                         # The hybrid body of its own, skipped by the conversion.
                         "     Produkt der Umwandlung: Part<n>\r\n       Auswerferseite\r\n"
                         "       Düsenseite\r\n       Sonstiges\r\n",
                         # The test part's standard bodies, converted beside its
                         # hybrid main body.
                         "AS_Pruefplatte_Kontur → Kontur (2)\r\n"]:
                r.check(part in text, "report lacks %r" % part)
            written = json.loads(json_file.read_text(encoding="utf-8"))
            statuses = {p["id"]: p["status"] for p in written["check"]["points"]}
            r.check(statuses.get("hybridBody") == "asExpected"
                    and set(statuses.values()) == {"asExpected"},
                    "points: %r" % statuses)
            r.check(written.get("application", {}).get("partInfrastructure", {})
                    .get("HybridDesignMode") is True,
                    "the JSON's settings: %r" % written.get("application"))
            saved = ctx.out / name / "report"
            saved.mkdir(exist_ok=True)
            shutil.copyfile(text_file, saved / text_file.name)
            shutil.copyfile(json_file, saved / json_file.name)
            text_file.unlink()
            json_file.unlink()
    else:
        r.check(False, "closing box lines %r" % lines)
    if expect_server_report(r):
        calls = r.report["calls"]
        puts = design_mode_puts(calls)
        r.check([value for _, value in puts] == [False, True], "the puts: %r" % puts)
        if len(puts) == 2:
            between = [(c["on"], c["member"]) for c in calls[puts[0][0] + 1:puts[1][0]]]
            r.check(between == [("Part", "Bodies"), ("Bodies", "Add")] * 5,
                    "the calls while it was off: %r" % between)
        others = {c["member"] for c in calls if c["on"] == "PartInfrastructureSettingAtt"}
        r.check(others <= {"NewWithAxisSystem", "NewWithGS", "NewWithOGS", "NewWith3DSupport",
                           "NewWithPanel", "HybridDesignMode", "LinkedExternalReferences"},
                "other calls on the controller: %r" % others)
        after = r.report["session"]
        r.check(after.get("application", {}).get("partInfrastructure")
                == before.get("application", {}).get("partInfrastructure"),
                "the part options after the check: %r, before %r"
                % (after.get("application"), before.get("application")))
        r.check(session_outline(after) == session_outline(before),
                "the fake's session after the check: %r" % session_outline(after))
    r.check(not list(drive_c().glob(DESIGN_MODE_NOTE)), "the check left its note")
    expect_no_live_references(r)
    return r


def site_check_killed_hybrid(ctx: Context) -> Run:
    """The site check killed while it holds HybridDesignMode off for its test
    part's bodies: it has left its note, and the next start, answered Cancel,
    puts the user's value back before its info box and removes the note."""
    name = "site-check-killed-hybrid"
    fixture = fixture_with_faults(ctx, name, [], application={
        "statusBar": "Bereit", "partInfrastructure": {"HybridDesignMode": True}})

    def design_mode_off(calls: list[dict], whole: Run) -> int | None:
        puts = design_mode_puts(calls)
        if not puts or puts[0][1] is not False:
            whole.failures.append("the whole check put no False first: %r" % puts)
            return None
        # The kill comes at the call after the put of False: a Bodies.Add.
        return puts[0][0]

    r, session = run_killed_check(ctx, name, fixture, design_mode_off, [
        {"on": "Application", "member": "SettingControllers", "args": []},
        {"on": "SettingControllers", "member": "Item",
         "args": ["CATMmuPartInfrastructureSettingCtrl"]},
        {"on": "PartInfrastructureSettingAtt", "member": "HybridDesignMode", "args": [True]},
        {"on": "PartInfrastructureSettingAtt", "member": "HybridDesignMode", "args": []},
    ])
    if session is not None:
        infrastructure = session.get("application", {}).get("partInfrastructure")
        r.check(infrastructure is None or infrastructure.get("HybridDesignMode") is True,
                "the part options after the heal: %r" % infrastructure)
    r.check(not list(drive_c().glob(DESIGN_MODE_NOTE)), "the next start left the note")
    return r


def site_check_note_unusable(ctx: Context) -> Run:
    """The check's note of HybridDesignMode as it may be found: cut short by a
    write that never ended, the next start reads no note and makes no call
    for it, and leaves the file as it is; where the note cannot be written
    (a file in its folder's place), a whole check changes nothing and its
    report names the note that could not be made."""
    name = "site-check-note-unusable"
    fixture = fixture_with_faults(ctx, name, [], application={
        "statusBar": "Bereit", "partInfrastructure": {"HybridDesignMode": True}})
    folders = [f for f in drive_c().glob("users/*/AppData/Local") if f.parent.parent.name != "Public"]
    if len(folders) != 1:
        r = run(ctx, name, None, [], exe=ctx.check_exe)
        r.check(False, "the prefix's local application data: %r" % folders)
        return r
    note = folders[0] / "Gliederwerk" / "Pruefung-HybridDesignMode.txt"
    note.parent.mkdir(exist_ok=True)
    cut_short = b"HybridDesignMode=fa"
    note.write_bytes(cut_short)
    r = run(ctx, name, fixture, ["Cancel"], exe=ctx.check_exe)
    expect_clean_run(r)
    expect_box(r, 1, CHECK_TITLE, "information", ["OK", "Cancel"])
    if expect_server_report(r):
        r.check(r.report["calls"] == CHECK_HEAL_READS,
                "the start's calls with a cut-short note: %r" % r.report["calls"])
    r.check(note.exists() and note.read_bytes() == cut_short,
            "the cut-short note after the start: %r" % (note.exists() and note.read_bytes()))

    note.unlink()
    note.parent.rmdir()
    note.parent.write_bytes(b"")
    whole = run(ctx, name + "-unwritable", fixture, ["OK", "OK"], exe=ctx.check_exe,
                box_timeout_s=240.0)
    r.check(whole.result["ok"], "the whole check: %s" % "; ".join(whole.result["errors"]))
    lines = whole.boxes()[1]["text"].split("\r") if len(whole.boxes()) > 1 else []
    paths = [line for line in lines if line.upper().startswith("C:\\")]
    if len(paths) == 1:
        text_file = drive_c_path(paths[0])
        text = text_file.read_bytes().decode("utf-8-sig") if text_file.exists() else ""
        wanted = "Pruefung-HybridDesignMode.txt lässt sich nicht anlegen (3)"
        r.check(wanted in text, "the report lacks %r" % wanted)
    else:
        r.check(False, "closing box lines %r" % lines)
    # Without its note the test part's hold puts nothing, and the hybrid body
    # needs no change.
    r.check(whole.report is not None and design_mode_puts(whole.report["calls"]) == [],
            "the puts with an unwritable note: %r"
            % (whole.report and design_mode_puts(whole.report["calls"])))
    r.check(note.parent.is_file(), "the file in the note's folder's place went")
    return r


def site_check_lock(first_is_check: bool) -> Callable[[Context], Run]:
    """The one-run lock holds between the two programs: while one waits at its
    info box, the other shows only Gliederwerk's already-running box and ends
    without touching CATIA; then the first is cancelled."""
    def scenario(ctx: Context) -> Run:
        name = "site-check-lock-" + ("check-first" if first_is_check else "gliederwerk-first")
        first, second = (ctx.check_exe, ctx.exe) if first_is_check else (ctx.exe, ctx.check_exe)
        sim = ctx.sim_report(SAMPLE, ["cancel"])
        r = run(ctx, name, SAMPLE, ["Cancel"], exe=first, second_at=1, second_answers=["OK"],
                second_exe=second)
        expect_clean_run(r)
        expect_box(r, 1, CHECK_TITLE if first_is_check else INFO_TITLE, "information",
                   ["OK", "Cancel"])
        expect_no_more_boxes(r, 1)
        expect_second_already_running(r)
        # Nothing but the first one's heal reached the fake.
        if expect_server_report(r):
            extra = r.report["calls"][len(sim["calls"]):]
            r.check(r.report["calls"] == sim["calls"],
                    "%d calls beyond the first start's heal, the first: %r"
                    % (len(extra), extra[:3]))
        expect_no_live_references(r)
        return r
    return scenario


def type_probe(ctx: Context) -> Run:
    """Type names and base types through the COM binding, across processes."""
    # run() hands exe_args on to run_scenario.Scenario.
    r = run(ctx, "type-probe", FIXTURES / "types.json", [], exe=ctx.probe,
            exe_args=list(PROBE_NAMES))
    expect_clean_run(r)
    lines = (ctx.out / "type-probe" / "exe.stdout.txt").read_text(encoding="utf-8").splitlines()
    r.check(lines[-1:] == ["done"], "probe did not finish: %r" % lines[-3:])
    seen = {}
    names = {}
    for line in lines:
        if line.startswith("{"):
            entry = json.loads(line)
            if "name" in entry:
                names[(entry["path"], entry["name"])] = entry["known"]
            else:
                seen[entry["path"]] = (entry["type"], sorted(entry["kinds"]))
    bases = served_bases()
    for path, type_name in PROBE_TYPES.items():
        expected = (type_name, sorted(served_kinds(type_name, bases)))
        r.check(seen.get(path) == expected,
                "%s: %r, expected %r" % (path, seen.get(path), expected))
    r.check(set(seen) == set(PROBE_TYPES), "probed objects: %r" % sorted(seen))
    expected_names = {(path, name): known[i] for name, known in PROBE_NAMES.items()
                      for i, path in enumerate(["application", "documents"])}
    r.check(names == expected_names, "names known: %r, expected %r"
            % (sorted(k for k, v in names.items() if v),
               sorted(k for k, v in expected_names.items() if v)))
    if expect_server_report(r):
        r.check(sorted(r.report["madeTypes"]) == ["DrawingDocument", "ProcessDocument"],
                "types made at run time: %r" % r.report["madeTypes"])
        r.check(r.report["counters"]["typeInfo"] > r.report["counters"]["GetTypeInfo"],
                "the base types were not walked on the server's type information")
    expect_no_live_references(r)
    return r


SCENARIOS: dict[str, Callable[[Context], Run]] = {
    "host-missing-unregistered": host_missing(registered=False),
    "host-missing-registered": host_missing(registered=True),
    "cancel-button": cancelled("Cancel"),
    "cancel-escape": cancelled("Escape"),
    "cancel-close": cancelled("Close"),
    "wrong-document-product": wrong_document("product_active.json", screenshot=True),
    "wrong-document-drawing": wrong_document("drawing_active.json", screenshot=False),
    "full-conversion": full_conversion,
    "part-panel-cancel": part_panel_cancelled,
    "paste-fault": paste_fault,
    "paste-lost-recovered": paste_lost_recovered,
    "paste-empty-reported": paste_empty_reported,
    "new-part-geometrical-set": new_part_geometrical_set,
    "hybrid-part-body": hybrid_part_body,
    "hybrid-new-parts-pastes": hybrid_new_parts_pastes,
    "server-exit": server_exit,
    "busy-server": busy_server,
    "type-probe": type_probe,
    "site-check": site_check,
    "site-check-killed": site_check_killed,
    "site-check-model-1": site_check_model_1,
    "site-check-hybrid": site_check_hybrid,
    "site-check-killed-hybrid": site_check_killed_hybrid,
    "site-check-note-unusable": site_check_note_unusable,
    "site-check-paste-empty": site_check_spoiled_paste("empty"),
    "site-check-paste-lost-twice": site_check_spoiled_paste("lost-twice"),
    "site-check-lock-gliederwerk-first": site_check_lock(first_is_check=False),
    "site-check-lock-check-first": site_check_lock(first_is_check=True),
    "display-settings": display_settings,
    "display-members-missing": display_members_missing,
    "already-running": already_running,
    "error-report-second-start": second_start_at_error_report,
    "killed": killed,
    "stop-yes": stop_requested("Yes"),
    "stop-no": stop_requested("No"),
    "stop-asked-run-ended": stop_asked_run_ended,
    "macro-program-missing": macro_program_missing,
    "macro-start-refused": macro_start_refused,
    "macro-without-file-system": macro_without_file_system,
    "macro-start-small-error-number": macro_start_small_error_number,
    "served-start-answers-process-ids": served_start_answers_process_ids,
    "macro-path-with-umlaut": macro_path_with_umlaut,
    "macro-starts-installed": macro_starts_installed,
}


def main(argv: list[str] | None = None) -> int:
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", type=Path, help="the Windows build tree")
    p.add_argument("--sim", type=Path, default=os.environ.get("GLIEDERWERK_SIM_EXE"),
                   help="the Linux gliederwerk-sim (default: $GLIEDERWERK_SIM_EXE)")
    p.add_argument("--scenario", action="append", default=[], choices=sorted(SCENARIOS))
    p.add_argument("--out", type=Path, help="folder for the runs (default: BUILD/e2e-scenarios)")
    p.add_argument("--dist", default="",
                   help="the release folder with the MSI and the ZIP (empty: none)")
    p.add_argument("--list", action="store_true")
    a = p.parse_args(argv)
    if a.list:
        print("\n".join(SCENARIOS))
        return 0
    if a.build is None or not a.scenario:
        p.error("--build and --scenario are needed")
    if not run_scenario.in_wine_env("e2e_scenarios"):
        return 2
    if a.sim is None or not a.sim.exists():
        print("e2e_scenarios: gliederwerk-sim not found (--sim or GLIEDERWERK_SIM_EXE): %s"
              % a.sim, file=sys.stderr)
        return 2
    build = a.build.resolve()
    ctx = Context(build, a.sim.resolve(), (a.out or build / "e2e-scenarios").resolve())
    ctx.out.mkdir(parents=True, exist_ok=True)
    ctx.dist = Path(a.dist).resolve() if a.dist else None
    status = 0
    for name in a.scenario:
        # The reason of a skip, for scripts/run-tests to print beside it.
        skip_note = ctx.out / (name + ".skipped")
        skip_note.unlink(missing_ok=True)
        r = SCENARIOS[name](ctx)
        expect_german_captions(r)
        second_boxes = [entry["box"] for entry in r.second()["boxes"]]
        for what, box in [("box", b) for b in r.boxes()] + [("second exe's box", b)
                                                            for b in second_boxes]:
            print("%s: %s %r %r icon=%s buttons=%s" % (name, what, box["title"], box["text"],
                                                       box["icon"], box["buttons"]))
        skip = r.skip
        if r.failures:
            print("%s: FAILED\n  %s" % (name, "\n  ".join(r.failures)))
            status = 1
        elif skip:
            print("%s: SKIPPED: %s" % (name, skip))
            skip_note.write_text(skip + "\n", encoding="utf-8")
            status = status or SKIPPED
        else:
            print("%s: passed" % name)
    return status


if __name__ == "__main__":
    sys.exit(main())
