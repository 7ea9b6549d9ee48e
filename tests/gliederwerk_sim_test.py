#!/usr/bin/env python3
"""The terminal runner as a user calls it: exit codes, messages and reports."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SIM = sys.argv[1]
SAMPLE = sys.argv[2]


def run(*args, stdin=""):
    return subprocess.run([SIM, *args], input=stdin.encode(), capture_output=True, timeout=60)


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

    def test_bundled_sample_converts_after_enter(self):
        result = run(stdin="\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        out = result.stdout.decode()
        self.assertIn("Info zu Gliederwerk", out)
        self.assertIn("Ergebnis: converted", out)
        self.assertIn("AS_Platte_Kontur", out)
        self.assertNotIn("\r", out)

    def test_end_of_input_closes_the_info_dialog(self):
        result = run()
        self.assertEqual(result.returncode, 0)
        self.assertIn("Ergebnis: cancelled", result.stdout.decode())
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
        # The heal reads both display settings first.
        self.assertEqual([(c["on"], c["member"], c["args"]) for c in bundled["calls"][:3]],
                         [("Application", "RefreshDisplay", []), ("Application", "StatusBar", []),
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
        self.assertIn("Ergebnis: stopped", tree.stdout.decode())
        for bad in ["-1", "x", "", "2147483648"]:
            with self.subTest(bad=bad):
                refused = run("--answers", "ok", "--stop-after", bad)
                self.assertEqual(refused.returncode, 2)
                self.assertIn("--stop-after", refused.stderr.decode())
        self.assertEqual(run("--stop-after").returncode, 2)

    def test_injected_fault_is_reported_once(self):
        fixture = json.loads(open(SAMPLE, encoding="utf-8").read())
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
        fixture = json.loads(open(SAMPLE, encoding="utf-8").read())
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
        failing = json.loads(open(SAMPLE, encoding="utf-8").read())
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
             "not JSON"),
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
