#!/usr/bin/env python3
"""The release's MSI under Wine, as IT deploys it.

In a fresh Wine prefix (run inside tests/e2e/wine_env.sh):
1. an older version (made here by scripts/make-release with the version
   override) is installed silently, then the release's MSI over it: the
   newer replaces the older in place, with one uninstall entry;
2. the installed files (the notices Lizenzen.txt among them) are
   byte-identical to the ZIP's, the Start-menu
   shortcut points at the installed exe and carries the icon, the uninstall
   entry names product, manufacturer and version;
3. one full conversion of the sample through the installed exe against the
   fake CATIA, with the served session and call log equal to the in-process
   run's (the full-conversion scenario of e2e_scenarios.py);
4. the older MSI over the newer refuses (msiexec fails) and changes nothing;
5. the silent uninstall leaves no file, folder, shortcut, registry key or
   uninstall entry of ours.

    tests/e2e/wine_env.sh OUT -- python3 tests/e2e/release/msi_test.py \
        --dist build/dist --build build/windows --sim build/linux/gliederwerk-sim --out OUT
"""

from __future__ import annotations

import argparse
import os
import re
import struct
import subprocess
import sys
import zipfile
from pathlib import Path

from release_checks import ROOT, Checks, project_version

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "scenarios"))
import e2e_scenarios  # noqa: E402  (the scenarios and their checks)

UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
OUR_KEY = r"HKLM\Software\Gliederwerk"
INSTALLED_FILES = ("Gliederwerk.exe", "LIESMICH.txt", "Lizenzen.txt", "Gliederwerk.CATScript")


def older_version(version: str) -> str:
    major, minor, patch = (int(v) for v in version.split("."))
    if patch:
        return "%d.%d.%d" % (major, minor, patch - 1)
    if minor:
        return "%d.%d.0" % (major, minor - 1)
    return "%d.0.0" % (major - 1)


def manufacturer() -> str:
    rc = (ROOT / "app" / "win" / "gliederwerk.rc").read_text(encoding="utf-8")
    return re.search(r'VALUE "CompanyName", "([^"]*)"', rc).group(1)


def wine_reg_query(key: str) -> str | None:
    done = subprocess.run(["wine", "reg", "query", key, "/s"], capture_output=True, timeout=60)
    return done.stdout.decode("utf-8", "replace") if done.returncode == 0 else None


def uninstall_entries() -> dict[str, dict[str, str]]:
    """The uninstall entries named Gliederwerk: key name -> their values."""
    text = wine_reg_query(UNINSTALL_KEY) or ""
    entries: dict[str, dict[str, str]] = {}
    current = None
    for line in text.splitlines():
        if line.startswith("HKEY_"):
            current = entries.setdefault(line.rsplit("\\", 1)[-1], {})
        elif current is not None and line.startswith("    "):
            parts = line.strip().split(None, 2)
            if len(parts) >= 2:
                current[parts[0]] = parts[2] if len(parts) == 3 else ""
    return {k: v for k, v in entries.items() if v.get("DisplayName") == "Gliederwerk"}


def start_menu_shortcuts() -> list[Path]:
    """Gliederwerk.lnk in the Start menu's programs, for all users or the user
    (Wine's msi puts a per-machine shortcut into the user's)."""
    found = []
    for programs in e2e_scenarios.drive_c().glob("**/Start Menu/Programs"):
        found += [p for p in programs.rglob("*") if p.name.lower().startswith("gliederwerk")]
    return found


def read_shortcut(path: Path) -> dict[str, str]:
    """Target, working folder and icon of a shell link (MS-SHLLINK)."""
    data = path.read_bytes()
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        at += 2 + struct.unpack_from("<H", data, at)[0]
    link: dict[str, str] = {}
    if flags & 0x2:  # HasLinkInfo
        size, _header, info_flags, _volume, base = struct.unpack_from("<IIIII", data, at)
        if info_flags & 0x1:
            end = data.index(b"\0", at + base)
            link["target"] = data[at + base:end].decode("cp1252")
        at += size
    unicode = bool(flags & 0x80)
    for bit, name in ((0x4, "name"), (0x8, "relative"), (0x10, "workdir"), (0x20, "arguments"),
                      (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, at)[0]
            width = 2 if unicode else 1
            raw = data[at + 2:at + 2 + count * width]
            link[name] = raw.decode("utf-16-le" if unicode else "latin-1").rstrip("\0")
            at += 2 + count * width
    return link


def main(argv: list[str] | None = None) -> int:
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--dist", type=Path, required=True, help="the release folder make-release wrote")
    p.add_argument("--build", type=Path, required=True, help="the Windows build tree")
    p.add_argument("--sim", type=Path, required=True, help="the Linux gliederwerk-sim")
    p.add_argument("--out", type=Path, required=True, help="folder for the older release and runs")
    a = p.parse_args(argv)
    if not e2e_scenarios.run_scenario.in_wine_env("msi_test"):
        return 2
    out = a.out.resolve()
    version = project_version()
    msi = a.dist.resolve() / ("Gliederwerk-%s-x64.msi" % version)
    archive = a.dist.resolve() / ("Gliederwerk-%s-win64.zip" % version)
    c = Checks("msi_test")
    if not (c.check(msi.exists(), "no %s" % msi) and c.check(archive.exists(), "no %s" % archive)):
        return 1
    with zipfile.ZipFile(archive) as z:
        shipped = {name: z.read(name) for name in INSTALLED_FILES}

    old = older_version(version)
    older_dist = out / "older"
    made = subprocess.run([str(ROOT / "scripts" / "make-release"), "--out", str(older_dist),
                           "--build", str(out / "older-build")],
                          env={**os.environ, "GLIEDERWERK_RELEASE_VERSION_OVERRIDE": old},
                          capture_output=True, timeout=600)
    older_msi = older_dist / ("Gliederwerk-%s-x64.msi" % old)
    if not c.check(made.returncode == 0 and older_msi.exists(),
                   "make-release of %s failed: %s" % (old, made.stderr.decode(errors="replace"))):
        return 1

    install_dir = e2e_scenarios.drive_c() / "Program Files" / "Gliederwerk"
    exe = install_dir / "Gliederwerk.exe"

    # 1. The older version, then the newer over it.
    c.check(e2e_scenarios.msiexec("/i", str(older_msi), "/qn") == 0, "installing %s failed" % old)
    entries = uninstall_entries()
    c.check([e.get("DisplayVersion") for e in entries.values()] == [old],
            "after installing %s: uninstall entries %r" % (old, entries))
    c.check(e2e_scenarios.msiexec("/i", str(msi), "/qn") == 0,
            "installing %s over %s failed" % (version, old))

    # 2. What is installed.
    def expect_installed(when: str) -> None:
        for name, data in shipped.items():
            path = install_dir / name
            c.check(path.exists() and path.read_bytes() == data,
                    "%s: installed %s differs from the ZIP's" % (when, name))
        c.check(sorted(p.name for p in install_dir.iterdir()) == sorted(INSTALLED_FILES),
                "%s: installed files %r" % (when, sorted(p.name for p in install_dir.iterdir())))
        entries = uninstall_entries()
        c.check(len(entries) == 1, "%s: uninstall entries %r" % (when, entries))
        for entry in entries.values():
            c.check(entry.get("DisplayVersion") == version and
                    entry.get("Publisher") == manufacturer() and entry.get("Language") == "0x407",
                    "%s: uninstall entry %r" % (when, entry))
        links = start_menu_shortcuts()
        c.check([l.name for l in links] == ["Gliederwerk.lnk"], "%s: shortcuts %r" % (when, links))
        for link in links:
            fields = read_shortcut(link)
            c.check(fields.get("target", "").lower() ==
                    r"C:\Program Files\Gliederwerk\Gliederwerk.exe".lower(),
                    "%s: shortcut target %r" % (when, fields))
            icon = fields.get("icon", "")
            c.check(icon[:3].upper() == "C:\\" and e2e_scenarios.drive_c_path(icon).exists() and
                    e2e_scenarios.drive_c_path(icon).read_bytes() ==
                    (ROOT / "app" / "win" / "gliederwerk.ico").read_bytes(),
                    "%s: shortcut icon %r is not the application icon" % (when, icon))

    expect_installed("installed")

    # 3. A full conversion through the installed exe.
    ctx = e2e_scenarios.Context(a.build.resolve(), a.sim.resolve(), out / "runs")
    ctx.out.mkdir(parents=True, exist_ok=True)
    ctx.exe = exe
    ctx.screenshots = out / "screenshots"
    r = e2e_scenarios.full_conversion(ctx)
    c.check(r.result.get("exe") == str(exe), "the conversion ran %r" % r.result.get("exe"))
    for failure in r.failures:
        c.fail("conversion through the installed exe: " + failure)

    # 4. The older over the newer: refused, nothing changed.
    # The refusal's German message, as the package holds it (msiexec /qn
    # shows none).
    wxs = (ROOT / "packaging" / "gliederwerk.wxs").read_text(encoding="utf-8")
    message = re.search(r'DowngradeErrorMessage="([^"]+)"', wxs).group(1)
    conditions = subprocess.run(["msiinfo", "export", str(msi), "LaunchCondition"],
                                capture_output=True, timeout=60).stdout.decode("utf-8", "replace")
    c.check("NOT WIX_DOWNGRADE_DETECTED\t%s" % message in conditions.splitlines(),
            "the MSI's downgrade message: %r" % conditions)
    # msiexec ends with 1603 (install failure), which Wine's exit code keeps
    # to its low byte, 67.
    code = e2e_scenarios.msiexec("/i", str(older_msi), "/qn")
    c.check(code in (1603, 1603 & 0xFF),
            "installing %s over %s: msiexec exit code %d, not a refusal" % (old, version, code))
    expect_installed("after the refused downgrade")

    # 5. Uninstalled: nothing of ours left.
    c.check(e2e_scenarios.msiexec("/x", str(msi), "/qn") == 0, "uninstalling failed")
    c.check(not install_dir.exists(), "%s is left" % install_dir)
    c.check(start_menu_shortcuts() == [], "shortcuts left: %r" % start_menu_shortcuts())
    c.check(uninstall_entries() == {}, "uninstall entries left: %r" % uninstall_entries())
    c.check(wine_reg_query(OUR_KEY) is None, "%s is left" % OUR_KEY)
    left = [p for p in e2e_scenarios.drive_c().rglob("*") if "gliederwerk" in p.name.lower()]
    c.check(left == [], "files of ours left: %r" % left)

    return c.finish()


if __name__ == "__main__":
    sys.exit(main())
