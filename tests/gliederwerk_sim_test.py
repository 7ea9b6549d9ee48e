#!/usr/bin/env python3
"""The terminal runner as a user calls it: exit codes, messages and reports."""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

SIM = os.path.abspath(sys.argv[1])
SAMPLE = os.path.abspath(sys.argv[2])
ROOT = pathlib.Path(__file__).resolve().parent.parent
SAMPLES = ROOT / "samples"


def run(*args, stdin="", cwd=None, env=None):
    return subprocess.run([SIM, *args], input=stdin.encode(), capture_output=True, timeout=60,
                          cwd=cwd, env=env)


def sample_with(**changes):
    """The bundled sample with some top-level keys changed."""
    fixture = json.loads(pathlib.Path(SAMPLE).read_text(encoding="utf-8"))
    fixture.update(changes)
    return fixture


def sample_with_open_body_name(name):
    fixture = sample_with()
    fixture["documents"][0]["part"]["bodies"][1]["openBodies"][0]["name"] = name
    return fixture


class RunnerTest(unittest.TestCase):
    def fixture(self, content):
        if not isinstance(content, (str, bytes)):
            content = json.dumps(content)
        if isinstance(content, str):
            content = content.encode("utf-8")
        handle = tempfile.NamedTemporaryFile("wb", suffix=".json", delete=False)
        handle.write(content)
        handle.close()
        self.addCleanup(os.unlink, handle.name)
        return handle.name

    @staticmethod
    def holding_itself():
        """Two product documents, each holding the other further down."""
        def product(name, other):
            return {"name": name, "type": "ProductDocument",
                    "product": {"children": [{"partNumber": "K", "children": [
                        {"document": other}]}]}}
        return {"documents": [product("P.CATProduct", "Q.CATProduct"),
                              product("Q.CATProduct", "P.CATProduct")]}

    @staticmethod
    def nested(levels):
        """A product document whose components nest `levels` deep, written out
        by hand as Python's json cannot nest that deep."""
        tree = '{"partNumber": "K", "children": [' * levels + '{"partNumber": "K"}' + ']}' * levels
        return ('{"documents": [{"name": "P.CATProduct", "type": "ProductDocument", "product": %s}]}'
                % tree)

    def run_sample_tree(self):
        """A copy of scripts/run-sample and what it sources, in a tree of its own
        whose cmake is a stand-in: its build puts a gliederwerk-sim in place that
        runs the real one. Returns the script and the environment to call it in."""
        tree = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, tree)
        (tree / "scripts").mkdir()
        for name in ["run-sample", "ensure-packages.sh"]:
            shutil.copy2(ROOT / "scripts" / name, tree / "scripts" / name)
        for source in ["app", "convert", "host", "samples", "tools"]:
            (tree / source).mkdir()
        (tree / "CMakeLists.txt").write_text("")
        bin_dir = tree / "bin"
        bin_dir.mkdir()
        cmake = bin_dir / "cmake"
        cmake.write_text('#!/bin/sh\n'
                         'echo "cmake $*" >>"%s/cmake.log"\n'
                         'case "$*" in *--build*)\n'
                         '  mkdir -p build/linux\n'
                         '  printf \'#!/bin/sh\\nexec "%s" "$@"\\n\' >build/linux/gliederwerk-sim\n'
                         '  chmod +x build/linux/gliederwerk-sim;;\n'
                         'esac\n' % (tree, SIM))
        cmake.chmod(0o755)
        env = dict(os.environ, PATH="%s:%s" % (bin_dir, os.environ["PATH"]))
        return tree / "scripts" / "run-sample", env

    def test_each_friction_of_a_first_try_is_gone(self):
        """One row per thing a first user of the runner ran into: the boxes printed
        also when answered from --answers, a relative fixture path through
        run-sample, a NUL in a name, a fault that never fires, a file that is not
        UTF-8, the first build said, --help and the example fixtures, and the
        runner's words in one language."""
        script, env = self.run_sample_tree()
        elsewhere = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, elsewhere)
        fault = sample_with(faults=[{"member": "Paste", "call": 3, "number": -2147467259,
                                     "description": "Einfügen fehlgeschlagen"}])
        pathlib.Path(elsewhere, "fault.json").write_text(json.dumps(fault), encoding="utf-8")
        wrong = {"activeDocument": "b.CATProduct",
                 "documents": [{"name": "b.CATProduct", "type": "ProductDocument"}]}
        never = sample_with(faults=[{"call": 99999, "member": "Paste", "number": 5},
                                    {"call": 1, "member": "Paste", "pastes": "nothing"},
                                    {"call": 88888, "number": 6}, {"call": 5, "busy": 2}])
        german_words = ["Ergebnis", "aktiv)", "Eingabe"]

        def a_source_changes():
            built = script.parent.parent / "build" / "linux" / "gliederwerk-sim"
            before = built.stat().st_mtime - 10
            os.utime(built, (before, before))
            (script.parent.parent / "host" / "changed.cpp").write_text("")

        rows = [
            # 1. Every box in the tree output, with the answer given, scripted or not.
            ("boxes of a failed run", [self.fixture(fault), "--answers", "ok,ok"], "", None, 1,
             ["Gliederwerk wurde wegen eines Fehlers abgebrochen.\n",
              "│ Stelle: Körper 3 von 7 (1.Grundplatte), offener Körper 1 von 1\n",
              "│ Fehlernummer: -2147467259 (0x80004005)\n",
              "│ Beschreibung: Einfügen fehlgeschlagen\n",
              "→ OK (--answers: ok)\n\nResult: failed\n"], [], []),
            ("boxes of the wrong document", [self.fixture(wrong), "--answers", "ok"], "", None, 0,
             ["┌─ Info zu Gliederwerk\n", "→ OK (--answers: ok)\n\n┌─ Gliederwerk\n│ [Fehler]\n",
              "→ OK (closed: --answers ran out)\n\nResult: wrong-document\n"], [], []),
            ("box of a missing CATIA", [self.fixture({"running": False}), "--answers", "close"],
             "", None, 0,
             ["┌─ Gliederwerk\n│ [Warnung]\n", "→ OK (--answers: close)\n\nResult: host-missing"],
             [], []),
            ("boxes of a stopped run", ["--answers", "ok", "--stop-after", "2"], "", None, 0,
             ["│ Übertragene offene Körper: 2\n",
              "→ OK (closed: --answers ran out)\n\nResult: stopped\n"], [], []),
            ("a box cancelled from a pipe", [], "a\n", None, 0,
             ["→ Abbrechen\n\nResult: cancelled\n"], [], []),
            ("help on answers from a file", ["--help"], "", None, 0,
             ["from a pipe or\na file one line per box", "At the end\nof input every further "
              "box is closed", "Output redirected to a file gets the\nboxes too"], [], []),
            ("UTF-8 with a byte order mark, as Notepad saves it",
             [self.fixture(b'\xef\xbb\xbf{"running": false, "documents": [{"name": "\xc3\x84.CATPart", '
                           b'"type": "PartDocument"}]}'), "--answers", "ok"], "", None, 0,
             ["Result: host-missing\n\nÄ.CATPart  (PartDocument, active)\n"], [], ["UTF-8"]),
            # 6. The first run-sample says that it builds; one with nothing new does not.
            ("first run-sample", [script, "--answers", "cancel"], "", elsewhere, 0,
             ["Result: cancelled"],
             ["run-sample: building gliederwerk-sim in build/linux/ (the first time takes "
              "about half a minute)\n"], []),
            ("second run-sample", [script, "--answers", "cancel"], "", elsewhere, 0,
             ["Result: cancelled"], [], ["building"]),
            ("run-sample after a change", [a_source_changes, script, "--answers", "cancel"], "",
             elsewhere, 0,
             ["Result: cancelled"],
             ["run-sample: the sources changed, building gliederwerk-sim again\n"], []),
            # 2. A relative fixture path through run-sample, called from elsewhere.
            ("relative path through run-sample", [script, "fault.json", "--answers", "ok,ok"], "",
             elsewhere, 1, ["Beschreibung: Einfügen fehlgeschlagen", "Result: failed"], [],
             ["cannot be read"]),
            # 3. A NUL in a name: the tree printed whole, the NUL shown.
            ("a NUL in a name", [self.fixture(sample_with_open_body_name("a\u0000b")),
                                 "--answers", "ok"], "", None, 0,
             ["│  │  ├─ ▣ AS_Platte_a\\u0000b  [AS_Platte_a\\u0000b.CATPart]\n",
              "│  │  │  └─ ◇ a\\u0000b  (Skizze.1, Extrudieren.1)\n",
              "      └─ ▢ Auswerfer\n         └─ ▣ Auswerfer_Stifte"], [], ["\0"]),
            # 4. Faults that never fire, named on standard error.
            ("faults that never fire", [self.fixture(never), "--answers", "ok"], "", None, 0,
             ["Result: converted"],
             ["gliederwerk-sim: faults[0] did not fire: it is for call 99999 of Paste, and the "
              "run made 8 Paste calls\n",
              "gliederwerk-sim: faults[2] did not fire: it is for member call 88888, and the run "
              "made ",
              "gliederwerk-sim: faults[3] reached member call 5, but a busy fault is acted out "
              "only by the fake CATIA server\n"], ["faults[1]"]),
            # 5. A fixture that is not UTF-8.
            ("Windows-1252", [self.fixture(b'{"documents": [\n  {"name": "A\xe4.CATPart"}]}')],
             "", None, 2, [],
             ["not UTF-8: a fixture must be UTF-8; the first bad byte is 0xE4, at line 2, "
              "column 14 (byte offset 29)"], ["ill-formed", "last read"]),
            ("UTF-16", [self.fixture('{"running": false}'.encode("utf-16"))], "", None, 2, [],
             ["not UTF-8 but UTF-16 (it begins with UTF-16's byte order mark): a fixture must "
              "be UTF-8"], ["invalid literal"]),
            ("UTF-16 without a byte order mark",
             [self.fixture('{"running": false}'.encode("utf-16-be"))], "", None, 2, [],
             ["the first bad byte is 0x00, at line 1, column 1 (byte offset 0): a NUL byte"],
             ["invalid literal"]),
            # 7. --help points at the fixture guide and names faults, deviations and exit codes.
            ("help on fixtures", ["--help"], "", None, 0,
             ["host/sim/fixture.h", "samples/", '"faults"', '"deviations"', "Exit codes: 0",
              "; 1 an error ended it", "; 2 the command line or the fixture was refused",
              '"faultsNotFired"'], [], []),
            # 8. The runner's own words in English, and no leading blank line.
            ("words of a terminal run", [], "x\n\n", None, 0,
             ["└─ [ OK ]  [ Abbrechen ]   (Enter: OK, Esc or a: Abbrechen)\n"
              "? Enter: OK, Esc or a: Abbrechen\n→ OK\n", "(ProductDocument, active)\n"],
             [], german_words),
        ]
        for name, args, stdin, cwd, code, out_has, err_has, never_shown in rows:
            with self.subTest(row=name):
                if args and callable(args[0]):  # a step before the call
                    args[0]()
                    args = args[1:]
                command = [str(a) for a in args]
                if command and command[0] == str(script):
                    result = subprocess.run(command, input=stdin.encode(), capture_output=True,
                                            timeout=60, cwd=cwd, env=env)
                else:
                    result = run(*command, stdin=stdin, cwd=cwd)
                out = result.stdout.decode()
                err = result.stderr.decode()
                self.assertEqual(result.returncode, code, err)
                self.assertFalse(out.startswith("\n"), out[:80])
                for text in out_has:
                    self.assertIn(text, out)
                for text in err_has:
                    self.assertIn(text, err)
                for text in never_shown:
                    self.assertNotIn(text, out + err)
        # The stand-in build ran in the copied tree, for the first call only after
        # a change.
        log = (script.parent.parent / "cmake.log").read_text()
        self.assertIn("cmake --build --preset linux --target gliederwerk-sim", log)

    def test_faults_that_never_fire_are_in_the_json_report(self):
        never = sample_with(faults=[{"call": 1, "member": "Paste", "pastes": "nothing"},
                                    {"call": 99999, "member": "Paste", "number": 5},
                                    {"call": 88888, "number": 6}])
        result = run(self.fixture(never), "--answers", "ok", "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        report = json.loads(result.stdout)
        calls = len(report["calls"])
        self.assertEqual(report["faultsNotFired"],
                         [{"fault": 1, "member": "Paste", "call": 99999, "callsMade": 8},
                          {"fault": 2, "member": None, "call": 88888, "callsMade": calls}])
        # One that fires at the last call it counts is not named.
        exact = sample_with(faults=[{"call": 7, "member": "Paste", "number": 6}])
        report = json.loads(run(self.fixture(exact), "--answers", "ok,ok", "--json").stdout)
        self.assertEqual(report["outcome"], "failed")
        self.assertEqual(report["faultsNotFired"], [])

    def test_example_fixtures_load_and_show_what_they_are_for(self):
        """Each example beside the sample loads and ends as its name says."""
        cases = [
            ("fault.json", "ok,ok", 1, "failed",
             lambda r: r["error"]["description"] == "Einfügen fehlgeschlagen"
             and "Stelle: Körper 2 von 3 (AS_Halter), offener Körper 2 von 2" in r["boxes"][1]["text"]),
            ("lost-paste.json", "ok,ok", 1, "failed",
             lambda r: r["pasteFinding"]["kind"] == "lost-twice"
             and r["pasteFinding"]["openBody"] == "Bohrungen"
             and len([c for c in r["calls"] if c["member"] == "Paste"]) == 4),
            ("deviation.json", "ok", 0, "converted",
             lambda r: any(ob["name"] == "Geometrical Set.1"
                           for d in r["session"]["documents"] if d["name"] == "AS_Halter_Kontur.CATPart"
                           for ob in d["part"]["openBodies"])),
            ("no-document.json", "ok,ok", 1, "failed",
             lambda r: r["session"]["documents"] == [] and "ActiveDocument" in r["error"]["description"]),
        ]
        listed = sorted(p.name for p in SAMPLES.glob("*.json"))
        self.assertEqual(listed, sorted([name for name, *_ in cases] + ["werkzeug.json"]))
        for name, answers, code, outcome, holds in cases:
            with self.subTest(sample=name):
                result = run(str(SAMPLES / name), "--answers", answers, "--json")
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertEqual(result.stderr, b"")
                report = json.loads(result.stdout)
                self.assertEqual(report["outcome"], outcome)
                self.assertTrue(holds(report), json.dumps(report, ensure_ascii=False)[:2000])

    def test_bundled_sample_converts_after_enter(self):
        result = run(stdin="\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        out = result.stdout.decode()
        self.assertIn("Info zu Gliederwerk", out)
        self.assertTrue(out.startswith("┌─ Info zu Gliederwerk\n"), out[:80])
        self.assertIn("→ OK\n\nResult: converted\n\nWerkzeug.CATPart  (PartDocument)\n", out)
        self.assertIn("AS_Platte_Kontur", out)
        self.assertNotIn("\r", out)

    def test_end_of_input_closes_the_info_dialog(self):
        result = run()
        self.assertEqual(result.returncode, 0)
        self.assertIn("→ Abbrechen (closed: end of input)\n\nResult: cancelled",
                      result.stdout.decode())
        self.assertNotIn("Product1.CATProduct", result.stdout.decode())

    def test_json_report_of_the_sample_file_equals_the_bundled_one(self):
        bundled = json.loads(run("--answers", "ok", "--json").stdout)
        from_file = json.loads(run(SAMPLE, "--answers", "ok", "--json").stdout)
        self.assertEqual(bundled, from_file)
        self.assertEqual(bundled["outcome"], "converted")
        self.assertEqual(bundled["liveReferences"], 0)
        self.assertIsNone(bundled["error"])
        self.assertEqual(bundled["session"]["arrangeCalls"], [2])
        # Both windows arranged, the new product document's reframed.
        self.assertEqual([d["window"] for d in bundled["session"]["documents"][:2]],
                         [{"arrangement": 2, "reframeCalls": 0},
                          {"arrangement": 2, "reframeCalls": 1}])
        # The heal reads both display settings and the file alerts first.
        self.assertEqual([(c["on"], c["member"], c["args"]) for c in bundled["calls"][:4]],
                         [("Application", "RefreshDisplay", []), ("Application", "StatusBar", []),
                          ("Application", "DisplayFileAlerts", []),
                          ("Application", "ActiveDocument", [])])
        put = next(c for c in bundled["calls"] if c["member"] == "PartNumber")
        self.assertEqual(put["args"], ["Werkzeug"])
        add = next(c for c in bundled["calls"] if c["member"] == "Add" and c["on"] == "Selection")
        self.assertEqual(add["args"], [{"object": "HybridBody"}])

    def test_outcomes(self):
        cases = [
            ({"running": False}, "ok", "host-missing", 0),
            ({"activeDocument": "b.CATProduct",
              "documents": [{"name": "b.CATProduct", "type": "ProductDocument"}]},
             "ok,ok", "wrong-document", 0),
            ({"activeDocument": None}, "ok", "failed", 1),
            ({"documents": [{"name": "w.CATPart", "type": "PartDocument"}]}, "cancel", "cancelled", 0),
        ]
        for fixture, answers, outcome, code in cases:
            with self.subTest(outcome=outcome):
                result = run(self.fixture(fixture), "--answers", answers, "--json")
                self.assertEqual(result.returncode, code, result.stderr)
                report = json.loads(result.stdout)
                self.assertEqual(report["outcome"], outcome)
                self.assertEqual(report["liveReferences"], 0)

    def test_stop_after_k_open_bodies(self):
        for k, outcome, transferred in [(0, "stopped", 0), (3, "stopped", 3), (7, "converted", 7)]:
            with self.subTest(k=k):
                result = run("--answers", "ok,ok", "--stop-after", str(k), "--json")
                self.assertEqual(result.returncode, 0, result.stderr)
                report = json.loads(result.stdout)
                self.assertEqual(report["outcome"], outcome)
                pastes = [c for c in report["calls"] if c["member"] == "Paste"]
                self.assertEqual(len(pastes), transferred)
                members = [c["member"] for c in report["calls"]]
                if outcome == "stopped":
                    self.assertNotIn("Update", members)
                    self.assertEqual(report["boxes"][1]["style"], 64)
                    self.assertEqual(report["boxes"][1]["text"].split("\r")[1],
                                     "Übertragene offene Körper: %d" % k)
                else:
                    self.assertEqual(len(report["boxes"]), 1)
        tree = run("--answers", "ok,ok", "--stop-after", "2")
        self.assertEqual(tree.returncode, 0)
        self.assertIn("Result: stopped", tree.stdout.decode())
        for bad in ["-1", "x", "", "2147483648"]:
            with self.subTest(bad=bad):
                refused = run("--answers", "ok", "--stop-after", bad)
                self.assertEqual(refused.returncode, 2)
                self.assertIn("--stop-after", refused.stderr.decode())
        self.assertEqual(run("--stop-after").returncode, 2)

    def test_injected_fault_is_reported_once(self):
        fixture = json.loads(pathlib.Path(SAMPLE).read_text(encoding="utf-8"))
        fixture["faults"] = [{"member": "Paste", "call": 3, "number": -2147467259,
                              "description": "Einfügen fehlgeschlagen"}]
        report = json.loads(run(self.fixture(fixture), "--answers", "ok", "--json").stdout)
        self.assertEqual(report["outcome"], "failed")
        self.assertEqual(report["error"], {"number": -2147467259,
                                           "description": "Einfügen fehlgeschlagen"})
        self.assertEqual([b["style"] for b in report["boxes"]], [65, 16])
        # After the failing paste only the user's display settings go back.
        self.assertEqual([(c["member"], c["args"]) for c in report["calls"][-3:]],
                         [("Paste", []), ("RefreshDisplay", [True]), ("StatusBar", [""])])
        names = [d["name"] for d in report["session"]["documents"]]
        self.assertIn("AS_Platte_Bohrungen.CATPart", names)
        self.assertIn("1.Grundplatte_Aufnahme.CATPart", names)

    def test_clipboard_faults(self):
        """A lost paste is pasted again and counts as one open body for --stop-after; a paste
        lost twice, or one that brings no elements, ends the run with what was found."""
        fixture = json.loads(pathlib.Path(SAMPLE).read_text(encoding="utf-8"))
        fixture["faults"] = [{"member": "Paste", "call": 2, "pastes": "nothing"}]
        result = run(self.fixture(fixture), "--answers", "ok,ok", "--stop-after", "2", "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        report = json.loads(result.stdout)
        self.assertEqual(report["outcome"], "stopped")
        self.assertIsNone(report["pasteFinding"])
        self.assertEqual(len([c for c in report["calls"] if c["member"] == "Paste"]), 3)
        self.assertEqual(report["boxes"][1]["text"].split("\r")[1], "Übertragene offene Körper: 2")
        cases = [
            ([{"member": "Paste", "call": 1, "pastes": "nothing"},
              {"member": "Paste", "call": 2, "pastes": "nothing"}],
             {"kind": "lost-twice", "openBody": "Kontur", "partChild": "AS_Platte_Kontur",
              "copiedElements": 2, "pastedOpenBodies": 0, "pastedElements": 0}),
            ([{"member": "Paste", "call": 3, "pastes": "empty"}],
             {"kind": "elements", "openBody": "Aufnahme", "partChild": "1.Grundplatte_Aufnahme",
              "copiedElements": 2, "pastedOpenBodies": 1, "pastedElements": 0}),
        ]
        for faults, finding in cases:
            with self.subTest(finding=finding["kind"]):
                fixture["faults"] = faults
                result = run(self.fixture(fixture), "--answers", "ok", "--json")
                self.assertEqual(result.returncode, 1, result.stderr)
                report = json.loads(result.stdout)
                self.assertEqual(report["outcome"], "failed")
                self.assertIsNone(report["error"])
                self.assertEqual(report["pasteFinding"], finding)
                self.assertEqual([b["style"] for b in report["boxes"]], [65, 16])
                self.assertNotIn("Fehlernummer:", report["boxes"][1]["text"])

    def test_session_after_a_run_loads_back_as_a_fixture(self):
        failing = json.loads(pathlib.Path(SAMPLE).read_text(encoding="utf-8"))
        failing["faults"] = [{"member": "Paste", "call": 3, "number": -2147467259}]
        for name, fixture, code in [("converted", SAMPLE, 0),
                                    ("failed paste", self.fixture(failing), 1)]:
            with self.subTest(run=name):
                first = run(fixture, "--answers", "ok,ok", "--json")
                self.assertEqual(first.returncode, code, first.stderr)
                session = json.loads(first.stdout)["session"]
                # Cancelled at once, the session is dumped as it was loaded.
                again = run(self.fixture(session), "--answers", "cancel", "--json")
                self.assertEqual(again.returncode, 0, again.stderr)
                self.assertEqual(json.loads(again.stdout)["session"], session)

    def test_bad_input_is_refused_with_exit_code_2(self):
        too_large = self.fixture("")
        os.truncate(too_large, 256 * 1024 * 1024 + 1)  # sparse: no disk used
        cases = [
            ([self.fixture("{kein json")], "not JSON"),
            ([self.fixture({"documents": [{"name": "x", "type": "Körper"}]})],
             "documents[0].type: unknown document type"),
            (["/nirgends/da.json"], "/nirgends/da.json: cannot be read"),
            ([self.fixture(b'{"documents": [{"name": "\xc0\xae", "type": "PartDocument"}]}')],
             "not UTF-8: a fixture must be UTF-8; the first bad byte is 0xC0, at line 1, "
             "column 26 (byte offset 25)"),
            # Malformed UTF-8 that a lax reader would take: an overlong "/", a
            # surrogate, a character above U+10FFFF, a sequence cut off by the end.
            ([self.fixture(b'{"a": "\xe0\x80\xaf"}')], "first bad byte is 0xE0, at line 1, column 8"),
            ([self.fixture(b'{"a": "\xed\xa0\x80"}')], "first bad byte is 0xED, at line 1, column 8"),
            ([self.fixture(b'{"a": "\xf4\x90\x80\x80"}')], "first bad byte is 0xF4, at line 1, column 8"),
            ([self.fixture(b'{"\xc3\xa4": 1}\n\xe2\x82')], "first bad byte is 0xE2, at line 2, column 1 "
                                                       "(byte offset 10)"),
            ([self.fixture({"application": {"refreshDisplay": "aus"}})],
             "application.refreshDisplay: expected true or false"),
            ([self.fixture({"application": {"members": ["Refresh"]}})],
             "application.members[0]: not an optional member"),
            ([self.fixture({"faults": [{"call": 3, "busy": 2, "exit": True}]})],
             'faults[0]: "number", "busy", "exit" and "pastes" exclude each other'),
            ([self.fixture({"faults": [{"call": 3, "busy": 2, "member": "Paste"}]})],
             "faults[0].member: a busy fault counts every member call"),
            ([self.fixture({"faults": [{"call": 3, "number": 0}]})], "faults[0].number: 0 means"),
            ([self.fixture(self.holding_itself())],
             "documents[1].product.children[0].children[0].document: this document holds"),
            ([self.fixture(self.nested(10000))], "product trees nest deeper than"),
            # A message that shows every character of the key, NUL and all.
            ([self.fixture(b'{"runn\\u0000ing": true}')], '["runn\\u0000ing"]: unknown key'),
            ([self.fixture('{"documents": [{"window": {"reframeCalls": 1e999}}]}')],
             "documents[0].window.reframeCalls: not JSON: number overflow parsing '1e999'"),
            # Files that are not fixtures, refused before they are read.
            ([tempfile.gettempdir()], tempfile.gettempdir() + ": a directory, not a fixture file"),
            (["/dev/zero"], "/dev/zero: not a regular file"),
            ([too_large], too_large + ": larger than 256 MiB"),
            (["--answers", "vielleicht"], 'gliederwerk-sim: --answers: unknown answer "vielleicht"'),
            (["--answers"], "gliederwerk-sim: --answers needs LIST"),
            (["--answers", "ok", "--answers", "cancel"], "gliederwerk-sim: --answers given twice"),
            (["--gibtsnicht"], "gliederwerk-sim: unknown option --gibtsnicht"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = run("--json", *args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr.decode(errors="replace"))
                self.assertEqual(result.stdout, b"")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
