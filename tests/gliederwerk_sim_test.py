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
        handle = tempfile.NamedTemporaryFile("w", suffix=".json", delete=False, encoding="utf-8")
        handle.write(content if isinstance(content, str) else json.dumps(content))
        handle.close()
        self.addCleanup(os.unlink, handle.name)
        return handle.name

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
        self.assertEqual(bundled["session"]["reframeCalls"], 1)
        first = bundled["calls"][0]
        self.assertEqual(first, {"on": "Application", "member": "ActiveDocument", "args": []})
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

    def test_bad_input_is_refused_with_exit_code_2(self):
        cases = [
            ([self.fixture("{kein json")], "not JSON"),
            ([self.fixture({"documents": [{"name": "x", "type": "Körper"}]})],
             "documents[0].type: unknown document type"),
            (["/nirgends/da.json"], "/nirgends/da.json: cannot be read"),
            (["--answers", "vielleicht"], "unknown answer"),
            (["--gibtsnicht"], "unbekannte Option"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = run(*args, "--json")
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr.decode())
                self.assertEqual(result.stdout, b"")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
