#!/usr/bin/env python3
"""Figures, not a test: what Gliederwerk.exe's COM binding costs per open body.

Generates a part of 50 bodies with 20 open bodies each (AS_, DS_ and other
names, 1,000 open bodies), converts it with Gliederwerk.exe against
fake-catia.exe under Wine and prints the cross-process calls the server
counted per open body next to the floor: the member calls the conversion
needs, counted from the in-process call log of gliederwerk-sim on the same
fixture. The difference is what the binding adds (name lookups, type
information). Wall time is that of the whole run (Wine start included).

    tests/e2e/wine_env.sh build/windows -- python3 tests/e2e/scenarios/bench_calls.py \
        --build build/windows --sim build/linux/gliederwerk-sim
"""

from __future__ import annotations

import argparse
import json
import os
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
import run_scenario  # noqa: E402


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


def main(argv: list[str] | None = None) -> int:
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", type=Path, required=True)
    p.add_argument("--sim", type=Path, default=os.environ.get("GLIEDERWERK_SIM_EXE"))
    p.add_argument("--bodies", type=int, default=50)
    p.add_argument("--open-bodies", type=int, default=20, help="open bodies per body")
    a = p.parse_args(argv)
    build = a.build.resolve()
    out = build / "bench-calls"
    out.mkdir(parents=True, exist_ok=True)
    fixture = out / "fixture.json"
    fixture.write_text(json.dumps(make_fixture(a.bodies, a.open_bodies)), encoding="utf-8")
    count = a.bodies * a.open_bodies

    started = time.monotonic()
    sim = subprocess.run([str(a.sim), str(fixture), "--answers", "ok", "--json"],
                         capture_output=True, timeout=600)
    sim_s = time.monotonic() - started
    in_process = json.loads(sim.stdout.decode("utf-8"))
    if in_process["outcome"] != "converted":
        print("bench: the in-process run did not convert: %s" % in_process["outcome"])
        return 1

    report_path = out / "server-report.json"
    report_path.unlink(missing_ok=True)
    s = run_scenario.Scenario(
        driver=build / "tests" / "e2e" / "box_driver.exe",
        exe=build / "app" / "win" / "Gliederwerk.exe", out_dir=out, answers=["OK"],
        server=[str(build / "tools" / "fake-catia" / "fake-catia.exe"), str(fixture),
                "--report", str(report_path)],
        server_report=report_path, exit_timeout_s=900.0, screenshots=False)
    started = time.monotonic()
    result = run_scenario.run(s)
    run_s = time.monotonic() - started
    if not result["ok"] or not report_path.exists():
        print("bench: the run failed: %s" % "; ".join(result["errors"]))
        return 1
    report = json.loads(report_path.read_text(encoding="utf-8"))
    if report["calls"] != in_process["calls"]:
        print("bench: the served call log differs from the in-process one")
        return 1

    c = report["counters"]
    floor = len(in_process["calls"]) / count
    rows = [
        ("Invoke (member calls)", c["Invoke"] / count, floor),
        ("GetIDsOfNames", c["GetIDsOfNames"] / count, 0.0),
        ("GetTypeInfo", c["GetTypeInfo"] / count, 0.0),
        ("calls on type information", c["typeInfo"] / count, 0.0),
        ("IDispatch calls in all", (c["Invoke"] + c["GetIDsOfNames"] + c["GetTypeInfo"]
                                    + c["GetTypeInfoCount"] + c["typeInfo"]) / count, floor),
        ("QueryInterface (COM runtime's too)", c["QueryInterface"] / count, 0.0),
        ("wall time, ms (whole run)", run_s * 1000 / count, sim_s * 1000 / count),
    ]
    print("%d open bodies (%d bodies x %d); per open body:" % (count, a.bodies, a.open_bodies))
    print("| %-36s | %12s | %12s |" % ("", "Gliederwerk.exe", "floor"))
    print("|%s|%s|%s|" % ("-" * 38, "-" * 17, "-" * 14))
    for name, value, base in rows:
        print("| %-36s | %15.2f | %12.2f |" % (name, value, base))
    print("floor: member calls per open body of the in-process run (gliederwerk-sim); its wall "
          "time is that run's, as built (the linux preset is a sanitizer build).")
    return 0


if __name__ == "__main__":
    sys.exit(main())
