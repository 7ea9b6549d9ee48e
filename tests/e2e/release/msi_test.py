#!/usr/bin/env python3
"""The release's MSI under Wine, as IT deploys it.

First the package's tables, read with msitools: REBOOT=ReallySuppress,
MSIRESTARTMANAGERCONTROL=Disable, ARPNOMODIFY=1, ARPINSTALLLOCATION set from
the install folder by a SetProperty action, the database code page 1252 with
every non-ASCII text of the .wxs reading back as written, and the exe's File
row carrying the FileVersion and language of the exe's version resource; the
summary information's template "x64;1031", and the MD5 of every unversioned
file in the MsiFileHash table; the release's PRODUCTCODE file holding the
package's ProductCode, and the UpgradeCode that the guides for IT
(docs/DEPLOYING.md, and docs/LIESMICH.md, from which LIESMICH.txt is made)
print being the package's. Then, in a Wine prefix of its own (run inside
tests/e2e/wine_env.sh):
1. an older version (made by the test "older": scripts/make-release with the
   version override) is installed silently, then the release's MSI over it:
   the newer replaces the older in place, with one uninstall entry;
2. the installed files (the notices Lizenzen.txt among them) are
   byte-identical to the ZIP's, the Start-menu
   shortcut points at the installed exe and carries the icon, the uninstall
   entry names product, manufacturer, version and install location, and
   offers no "Modify";
3. one full conversion of the sample through the installed exe against the
   fake CATIA, with the served session and call log equal to the in-process
   run's (the full-conversion scenario of e2e_scenarios.py);
4. the older MSI over the newer refuses (msiexec fails) and changes nothing;
5. the repair: a deleted Gliederwerk.exe and a changed LIESMICH.txt come
   back byte-identical, by product code and by package (with REINSTALL=ALL
   REINSTALLMODE=amus, what msiexec /famus stands for: Wine 8.0's msiexec /f
   repairs nothing, and the test sees that it still does not);
6. the same version rebuilt (another package code, the same product code):
   Windows refuses it with 1638, Wine 8.0 ends with 0; the installation
   stays as it was. A package of the same version with a product code of
   its own goes in beside it, a second uninstall entry; uninstalled, it
   leaves the release's files and entry, and a repair the release as it was;
7. the silent uninstall leaves no file, folder, shortcut, registry key or
   uninstall entry of ours;
8. the upgrade while the older program runs: the older version installed
   again and started, its first box left open, the release's MSI installed
   with /qn alone ends with 3010 (a restart is needed) and restarts nothing:
   the old exe still runs with its box, under the same wineserver, and the
   new exe waits in PendingFileRenameOperations. Once the box is answered
   and the prefix restarted (wineboot -r), the new exe is in place, as in
   2., and nothing of ours is pending; then uninstalled as in 7., this time
   by the product code of the PRODUCTCODE file, as IT uninstalls without the
   MSI at hand;
9. the uninstall while the program runs, by the product code with /qn
   /norestart: Windows schedules the exe in use for deletion at the restart
   and ends with 3010; Wine 8.0 ends with 0 and leaves the exe alone in its
   folder, scheduled for nothing, also after the restart (uninstall entry,
   shortcut and registry key are gone at once). An install over it and an
   uninstall then leave nothing.

Four tests of their own, the last three side by side: "older"
makes the older version into OUT/older; "install" checks the tables and
1. to 7.; "running" checks 8.; "uninstall-running" checks 9. (each in a
prefix of its own; the first two need OUT/older):

    python3 tests/e2e/release/msi_test.py older --out OUT
    tests/e2e/wine_env.sh build/windows -- python3 tests/e2e/release/msi_test.py install \
        --dist build/dist --build build/windows --sim build/linux/gliederwerk-sim --out OUT
"""

from __future__ import annotations

import argparse
import hashlib
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import uuid
import xml.etree.ElementTree as ElementTree
import zipfile
from pathlib import Path

from release_checks import ROOT, Checks, project_version

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "scenarios"))
import e2e_scenarios  # noqa: E402  (the scenarios and their checks)

UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
# Where Windows keeps what waits for the next restart: PendingFileRenameOperations.
SESSION_MANAGER_KEY = r"HKLM\SYSTEM\CurrentControlSet\Control\Session Manager"
OUR_KEY = r"HKLM\Software\Gliederwerk"
INSTALLED_FILES = e2e_scenarios.RELEASE_FILES
# The files with a version resource: Gliederwerk.exe and the site check.
VERSIONED_EXES = ("Gliederwerk.exe", "Gliederwerk-Pruefung.exe")
INSTALL_LOCATION = "C:\\Program Files\\Gliederwerk\\"
WXS = ROOT / "packaging" / "gliederwerk.wxs"
# The guides that print the UpgradeCode for IT.
READMES = (ROOT / "docs" / "DEPLOYING.md", ROOT / "docs" / "LIESMICH.md")
GUID = r"\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}"
CODEPAGE = 1252
# msiexec's "success, a restart is needed", and what Wine's exit code keeps of it.
REBOOT_REQUIRED = (3010, 3010 & 0xFF)
# msiexec's "this action is only valid for products that are currently
# installed" (ERROR_UNKNOWN_PRODUCT), and its low byte.
UNKNOWN_PRODUCT = (1605, 1605 & 0xFF)
RT_VERSION = 16
# The summary information's template: the platform and the package's language,
# German (1031), as make-release sets it.
TEMPLATE = "x64;1031"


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


def pending_file_operations() -> list[tuple[str, str]] | None:
    """PendingFileRenameOperations of the Session Manager: what waits for the
    next restart, as (file, new name) pairs, an empty new name for a file to
    be deleted; None when the key cannot be read. Wine's reg prints the
    value's strings joined by a literal \\0, each with the \\??\\ prefix."""
    done = subprocess.run(["wine", "reg", "query", SESSION_MANAGER_KEY], capture_output=True,
                          timeout=60)
    if done.returncode != 0:
        return None
    for line in done.stdout.decode("utf-8", "replace").splitlines():
        parts = line.strip().split(None, 2)
        if parts[:2] == ["PendingFileRenameOperations", "REG_MULTI_SZ"]:
            strings = [text[4:] if text.startswith("\\??\\") else text
                       for text in (parts[2] if len(parts) == 3 else "").split("\\0")]
            return list(zip(strings[0::2], strings[1::2]))
    return []


def pending_of_ours() -> list[tuple[str, str]] | None:
    """The pending file operations that name our install folder."""
    pending = pending_file_operations()
    if pending is None:
        return None
    return [pair for pair in pending
            if any(name.lower().startswith(INSTALL_LOCATION.lower()) for name in pair)]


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


def msi_rows(msi: Path, table: str) -> list[list[str]]:
    """The rows of one of the package's tables (msiinfo export, without the
    three header lines). A table with streams (Icon, Binary) names each by
    a file that msiinfo writes into its working folder: a scratch one."""
    with tempfile.TemporaryDirectory() as scratch:
        done = subprocess.run(["msiinfo", "export", str(msi.resolve()), table], cwd=scratch,
                              capture_output=True, timeout=60)
    lines = done.stdout.decode("utf-8", "replace").split("\r\n")
    return [line.split("\t") for line in lines[3:] if line]


def exe_file_version(exe: Path) -> tuple[str, int]:
    """The FileVersion of the exe's VS_FIXEDFILEINFO and the language of its
    Translation value, from its version resource as wrestool extracts it."""
    info = subprocess.run(["wrestool", "-x", "--raw", "--type=%d" % RT_VERSION, str(exe)],
                          capture_output=True, timeout=60).stdout
    at = info.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        return "", 0
    ms, ls = struct.unpack_from("<II", info, at + 8)
    key = "Translation\0".encode("utf-16-le")
    value = info.find(key)
    language = struct.unpack_from("<H", info, (value + len(key) + 3) & ~3)[0] if value >= 0 else 0
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF), language


def check_package(c: Checks, msi: Path, exe: Path) -> None:
    """The package's tables: no restart, Apps & Features, code page, file version."""
    properties = {row[0]: row[1] for row in msi_rows(msi, "Property") if len(row) == 2}
    c.check(properties.get("REBOOT") == "ReallySuppress",
            "the package's REBOOT property is %r" % properties.get("REBOOT"))
    # No Restart Manager: a silent upgrade closes no running Gliederwerk.
    c.check(properties.get("MSIRESTARTMANAGERCONTROL") == "Disable",
            "the package's MSIRESTARTMANAGERCONTROL property is %r"
            % properties.get("MSIRESTARTMANAGERCONTROL"))
    c.check(properties.get("ARPNOMODIFY") == "1",
            "the package's ARPNOMODIFY property is %r" % properties.get("ARPNOMODIFY"))

    # ARPINSTALLLOCATION: a property set from a formatted text (type 51), after
    # CostFinalize has resolved the folders, before the product is registered.
    sequence = {row[0]: int(row[2]) for row in msi_rows(msi, "InstallExecuteSequence")}
    setters = [row for row in msi_rows(msi, "CustomAction") if row[2:3] == ["ARPINSTALLLOCATION"]]
    c.check([row[1:4] for row in setters] == [["51", "ARPINSTALLLOCATION", "[INSTALLDIR]"]],
            "the custom actions that set ARPINSTALLLOCATION: %r" % setters)
    for row in setters:
        at = sequence.get(row[0], -1)
        c.check(sequence["CostFinalize"] < at < sequence["RegisterProduct"],
                "%s runs at %d, not between CostFinalize and RegisterProduct" % (row[0], at))

    # The database's code page, and every non-ASCII text of the .wxs as it
    # reads back from the package in that code page.
    exported = subprocess.run(["msiinfo", "export", str(msi), "_ForceCodepage"],
                              capture_output=True, timeout=60).stdout.decode().splitlines()
    c.check(exported[2:3] == ["%d\t_ForceCodepage" % CODEPAGE],
            "the package's code page is not %d: %r" % (CODEPAGE, exported))
    tables = subprocess.run(["msiinfo", "tables", str(msi)], capture_output=True,
                            timeout=60).stdout.decode().split()
    values = {value for table in tables if not table.startswith("_")
              for row in msi_rows(msi, table) for value in row}
    texts = [value for element in ElementTree.parse(WXS).iter()
             for value in element.attrib.values() if not value.isascii()]
    c.check(texts != [], "no non-ASCII text in %s" % WXS.name)
    for text in texts:
        c.check(text in values, "the package does not read back %r as written" % text)

    # The exe's File row: versioned as the exe is, hence without a hash (ICE60).
    version, language = exe_file_version(exe)
    c.check(version == project_version() + ".0",
            "the exe's FileVersion %r is not the project version %s" % (version, project_version()))
    hashed = [row[0] for row in msi_rows(msi, "MsiFileHash")]
    # Both exes carry the one version resource's numbers (the site check's is
    # made from the same version header).
    for name in VERSIONED_EXES:
        rows = [row for row in msi_rows(msi, "File") if row[2:3] == [name]]
        c.check([row[4:6] for row in rows] == [[version, str(language)]],
                "the File row of %s %r does not carry FileVersion %s, language %d"
                % (name, rows, version, language))
        c.check(not any(row[0] in hashed for row in rows), "the versioned %s has a file hash" % name)


def check_codes(c: Checks, msi: Path) -> str:
    """The codes IT deploys by: the release's PRODUCTCODE file holds the
    package's ProductCode as one line, and the read-mes print the package's
    UpgradeCode, which is the only code they print (a product code printed
    there would be wrong for the next version). Returns the product code."""
    properties = {row[0]: row[1] for row in msi_rows(msi, "Property") if len(row) == 2}
    product_code = properties.get("ProductCode", "")
    upgrade_code = properties.get("UpgradeCode", "")
    c.check(re.fullmatch(GUID, product_code) is not None and
            re.fullmatch(GUID, upgrade_code) is not None,
            "the package's codes: ProductCode %r, UpgradeCode %r" % (product_code, upgrade_code))
    written = msi.parent / "PRODUCTCODE"
    c.check(written.exists() and written.read_bytes() == (product_code + "\n").encode(),
            "%s does not hold the package's ProductCode %s: %r"
            % (written, product_code, written.read_bytes() if written.exists() else None))
    for readme in READMES:
        text = readme.read_text(encoding="utf-8")
        labelled = re.findall(r"(?is)upgrade[- ]?code\b[^{}]{0,120}?(%s)" % GUID, text)
        c.check(labelled != [], "%s prints no upgrade code" % readme.name)
        printed = sorted(set(re.findall(GUID, text)))
        c.check(printed == [upgrade_code],
                "%s prints %r, not the package's UpgradeCode %s alone"
                % (readme.name, printed, upgrade_code))
    return product_code


def check_summary_and_hashes(c: Checks, msi: Path, shipped: dict[str, bytes]) -> None:
    """The summary information's template, and the hash of every unversioned
    file: its MD5 as Windows Installer keeps it (four little-endian 32-bit
    numbers), that of the ZIP's file of that name."""
    summary = subprocess.run(["msiinfo", "suminfo", str(msi)], capture_output=True,
                             timeout=60).stdout.decode("utf-8", "replace").splitlines()
    templates = [line.partition(": ")[2] for line in summary if line.startswith("Template: ")]
    c.check(templates == [TEMPLATE], "the summary information's template is %r, not %r"
            % (templates, TEMPLATE))
    hashes = {row[0]: [int(part) for part in row[2:6]] for row in msi_rows(msi, "MsiFileHash")}
    for row in msi_rows(msi, "File"):
        name = row[2]
        if name in VERSIONED_EXES or name not in shipped:
            continue
        expected = list(struct.unpack("<4i", hashlib.md5(shipped[name]).digest()))
        c.check(hashes.get(row[0]) == expected,
                "the file hash of %s is %r, not its MD5 %r" % (name, hashes.get(row[0]), expected))
    hashed = sorted(row[2] for row in msi_rows(msi, "File") if row[0] in hashes)
    c.check(hashed == sorted(name for name in shipped if name not in VERSIONED_EXES),
            "the files with a hash: %r" % hashed)


def wineserver_pids() -> list[int]:
    """The wineservers of this prefix: each runs in the folder named after the
    prefix's device and inode."""
    prefix = os.stat(os.environ["WINEPREFIX"])
    folder = "server-%x-%x" % (prefix.st_dev, prefix.st_ino)
    found = []
    for proc in Path("/proc").iterdir():
        try:
            if ((proc / "comm").read_text().startswith("wineserver") and
                    os.path.basename(os.readlink(proc / "cwd")) == folder):
                found.append(int(proc.name))
        except (OSError, ValueError):
            continue
    return found


class Installed:
    """What the release installs, and the checks of it installed and uninstalled."""

    def __init__(self, c: Checks, msi: Path, version: str, shipped: dict[str, bytes]):
        self.c = c
        self.msi = msi
        self.version = version
        self.shipped = shipped
        self.install_dir = e2e_scenarios.drive_c() / "Program Files" / "Gliederwerk"
        self.exe = self.install_dir / "Gliederwerk.exe"

    def expect_installed(self, when: str) -> None:
        c, install_dir, version = self.c, self.install_dir, self.version
        for name, data in self.shipped.items():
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
            c.check(entry.get("InstallLocation") == INSTALL_LOCATION and
                    entry.get("NoModify") == "0x1",
                    "%s: uninstall entry without install location or NoModify: %r"
                    % (when, entry))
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

    def uninstall(self, when: str, by: Path | str | None = None) -> None:
        """Uninstalled by the MSI (or by its product code): nothing of ours left."""
        c, install_dir = self.c, self.install_dir
        by = self.msi if by is None else by
        c.check(e2e_scenarios.msiexec("/x", str(by), "/qn", "/norestart") == 0,
                "%s: uninstalling by %s failed" % (when, by))
        c.check(not install_dir.exists(), "%s: %s is left" % (when, install_dir))
        c.check(start_menu_shortcuts() == [], "%s: shortcuts left: %r"
                % (when, start_menu_shortcuts()))
        c.check(uninstall_entries() == {}, "%s: uninstall entries left: %r"
                % (when, uninstall_entries()))
        c.check(wine_reg_query(OUR_KEY) is None, "%s: %s is left" % (when, OUR_KEY))
        left = [p for p in e2e_scenarios.drive_c().rglob("*") if "gliederwerk" in p.name.lower()]
        c.check(left == [], "%s: files of ours left: %r" % (when, left))


def make_older(c: Checks, out: Path, version: str) -> int:
    """The older version of the release, made by scripts/make-release with the
    version override into OUT/older."""
    old = older_version(version)
    made = subprocess.run([str(ROOT / "scripts" / "make-release"), "--out", str(out / "older"),
                           "--build", str(out / "older-build")],
                          env={**os.environ, "GLIEDERWERK_RELEASE_VERSION_OVERRIDE": old},
                          capture_output=True, timeout=600)
    older_msi = out / "older" / ("Gliederwerk-%s-x64.msi" % old)
    c.check(made.returncode == 0 and older_msi.exists(),
            "make-release of %s failed: %s" % (old, made.stderr.decode(errors="replace")))
    return c.finish()


def install_checks(c: Checks, installed: Installed, older_msi: Path, old: str,
                 shipped_exe: Path, ctx: e2e_scenarios.Context) -> None:
    """The package's tables, then 1. to 7."""
    msi, version = installed.msi, installed.version
    check_package(c, msi, shipped_exe)
    product_code = check_codes(c, msi)
    check_summary_and_hashes(c, msi, installed.shipped)

    # 1. The older version, then the newer over it.
    c.check(e2e_scenarios.msiexec("/i", str(older_msi), "/qn") == 0, "installing %s failed" % old)
    entries = uninstall_entries()
    c.check([e.get("DisplayVersion") for e in entries.values()] == [old],
            "after installing %s: uninstall entries %r" % (old, entries))
    c.check(e2e_scenarios.msiexec("/i", str(msi), "/qn") == 0,
            "installing %s over %s failed" % (version, old))

    # 2. What is installed.
    installed.expect_installed("installed")

    # 3. A full conversion through the installed exe.
    r = e2e_scenarios.full_conversion(ctx)
    c.check(r.result.get("exe") == str(installed.exe),
            "the conversion ran %r" % r.result.get("exe"))
    for failure in r.failures:
        c.fail("conversion through the installed exe: " + failure)

    # 4. The older over the newer: refused, nothing changed.
    # The refusal's German message, as the package holds it (msiexec /qn
    # shows none).
    wxs = WXS.read_text(encoding="utf-8")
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
    installed.expect_installed("after the refused downgrade")

    repair(c, installed, product_code)
    same_version_rebuilt(c, installed, ctx.out.parent)

    # 7. Uninstalled: nothing of ours left.
    installed.uninstall("uninstalled")


def repair(c: Checks, installed: Installed, product_code: str) -> None:
    """5. A deleted Gliederwerk.exe comes back by a repair, byte-identical.
    Windows repairs with msiexec /f[MODES] PACKAGE-OR-PRODUCT-CODE, which is
    REINSTALL=ALL with REINSTALLMODE=MODES; /famus puts every file back ("a")
    and writes the registry entries and shortcuts again ("mus"). Wine 8.0's
    msiexec does not: /f with a product code is not implemented there ("Product
    code treatment not implemented yet", exit code 1), and /f with a package
    passes the package's path on as a product code (1605, unknown product).
    The repair is tested with the properties /famus stands for, by product code
    and by package; /fa is called to see that Wine still does not repair with
    it (once it does, this is where to test /fa itself). Wine 8.0 puts every
    file back on any msiexec /i of the installed product, with these
    properties or without: what this sees is that the package repairs from
    its source, byte for byte, not what the properties add on Windows."""
    exe, readme = installed.exe, installed.install_dir / "LIESMICH.txt"
    exe.unlink()
    code = e2e_scenarios.msiexec("/fa", product_code, "/qn")
    c.check(code == 1 and not exe.exists(),
            "msiexec /fa by product code: exit code %d, the exe %s (Wine 8.0 ends with 1 and "
            "repairs nothing)" % (code, "back" if exe.exists() else "not back"))
    code = e2e_scenarios.msiexec("/fa", str(installed.msi), "/qn")
    c.check(code in UNKNOWN_PRODUCT and not exe.exists(),
            "msiexec /fa by package: exit code %d, the exe %s (Wine 8.0 ends with 1605 and "
            "repairs nothing)" % (code, "back" if exe.exists() else "not back"))
    for by in (product_code, str(installed.msi)):
        if exe.exists():
            exe.unlink()
        # A changed file of the package comes back as well: "a" replaces every one.
        readme.write_bytes(b"changed by the user\r\n")
        code = e2e_scenarios.msiexec("/i", by, "REINSTALL=ALL", "REINSTALLMODE=amus", "/qn")
        print("repair by %s: exit code %d" % (by, code))
        c.check(code == 0, "the repair by %s: exit code %d" % (by, code))
        installed.expect_installed("repaired by %s" % by)


def same_version_rebuilt(c: Checks, installed: Installed, work: Path) -> None:
    """6. The same version again, as another package: the release rebuilt
    with another package code (make-release gives one product code per
    version) and a package of that version with a product code of its own.
    The first: Windows Installer refuses it with 1638 (ERROR_PRODUCT_VERSION,
    another version of this product is already installed); Wine 8.0's msi
    takes it for a maintenance run of the installed product and ends with 0;
    the installation stays as it was. The second: the package's major upgrade
    leaves the same version alone (WiX's MajorUpgrade without
    AllowSameVersionUpgrades), so it is installed beside the release as a
    second product, with an uninstall entry of its own, under Windows as under
    Wine; uninstalled, it leaves the release's files and entry (the files'
    components are the release's too), and a repair of the release gives the
    Start-menu shortcut its icon back."""
    msi, version = installed.msi, installed.version
    release_codes = package_codes(msi)
    for name, other_product in (("rebuilt", False), ("other-product", True)):
        package = work / ("%s.msi" % name)
        package.write_bytes(msi.read_bytes())
        seed = "%s %s" % (name, msi)
        package_code = "{%s}" % str(uuid.uuid5(uuid.NAMESPACE_URL, seed)).upper()
        product_code = "{%s}" % str(uuid.uuid5(uuid.NAMESPACE_URL, "product " + seed)).upper()
        queries = (["-q", "UPDATE `Property` SET `Value` = '%s' WHERE `Property` = 'ProductCode'"
                    % product_code] if other_product else [])
        made = subprocess.run(["msibuild", str(package), *queries, "-s", "Gliederwerk " + version,
                               manufacturer(), TEMPLATE, package_code], capture_output=True,
                              timeout=60)
        codes = package_codes(package)
        wanted = (package_code, product_code if other_product else release_codes[1])
        if not c.check(made.returncode == 0 and codes == wanted and codes[0] != release_codes[0]
                       and (codes[1] != release_codes[1]) == other_product,
                       "the package %s: msibuild %r, (package code, product code) %r, not %r; the "
                       "release's %r" % (name, made, codes, wanted, release_codes)):
            continue
        code = e2e_scenarios.msiexec("/i", str(package), "/qn")
        print("the same version as %s: exit code %d" % (name, code))
        c.check(code == 0, "installing %s as %s: exit code %d (%s)"
                % (version, name, code, "Windows and Wine 8.0: 0" if other_product else
                   "Windows: 1638; Wine 8.0 ends with 0"))
        if other_product:
            entries = uninstall_entries()
            c.check(sorted(entries) == sorted([release_codes[1], product_code]) and
                    [e.get("DisplayVersion") for e in entries.values()] == [version] * 2,
                    "after installing %s as %s: uninstall entries %r" % (version, name, entries))
            c.check(e2e_scenarios.msiexec("/x", product_code, "/qn") == 0,
                    "uninstalling %s failed" % name)
            # The files and the release's entry stay. The Start-menu shortcut,
            # made again by the second product, takes its icon from that
            # product's icon folder, which its uninstall removed: under Wine
            # 8.0 it shows no icon until the release is repaired.
            for file_name, data in installed.shipped.items():
                path = installed.install_dir / file_name
                c.check(path.exists() and path.read_bytes() == data,
                        "after uninstalling %s: %s differs from the ZIP's" % (name, file_name))
            entries = uninstall_entries()
            c.check(sorted(entries) == [release_codes[1]],
                    "after uninstalling %s: uninstall entries %r" % (name, entries))
            icons = [read_shortcut(link).get("icon") for link in start_menu_shortcuts()]
            print("after uninstalling %s: the shortcut's icon %r" % (name, icons))
            code = e2e_scenarios.msiexec("/i", release_codes[1], "REINSTALL=ALL",
                                         "REINSTALLMODE=amus", "/qn")
            c.check(code == 0, "repairing after uninstalling %s: exit code %d" % (name, code))
        installed.expect_installed("after installing the same version as %s" % name)


def package_codes(msi: Path) -> tuple[str, str]:
    """The package code (the summary information's revision number) and the
    product code of an MSI."""
    summary = subprocess.run(["msiinfo", "suminfo", str(msi)], capture_output=True,
                             timeout=60).stdout.decode("utf-8", "replace")
    revision = re.findall(r"(?m)^Revision number \(UUID\): (.*)$", summary)
    properties = {row[0]: row[1] for row in msi_rows(msi, "Property") if len(row) == 2}
    return (revision[0] if len(revision) == 1 else repr(revision),
            properties.get("ProductCode", ""))


def running_checks(c: Checks, installed: Installed, older_msi: Path, old: str,
                 shipped_exe: Path, ctx: e2e_scenarios.Context) -> None:
    """8. The upgrade while the older program runs, with a box open."""
    upgrade_while_running(c, ctx, older_msi, installed.msi, old, installed.exe, shipped_exe)
    installed.expect_installed("after the upgrade while running and the restart")
    # The product code as the release's PRODUCTCODE file gives it (the test
    # "install" checks that it is the package's).
    product_code = (installed.msi.parent / "PRODUCTCODE").read_text(encoding="ascii").strip()
    installed.uninstall("uninstalled by the product code after the upgrade while running",
                        by=product_code)


def uninstall_running_checks(c: Checks, installed: Installed, older_msi: Path, old: str,
                             shipped_exe: Path, ctx: e2e_scenarios.Context) -> None:
    """9. The uninstall while Gliederwerk runs, with its first box open, by the
    product code with /qn /norestart as IT's tools call it. Windows Installer
    schedules a file in use for deletion at the next restart (in
    PendingFileRenameOperations) and ends with 3010. Wine 8.0's msi does
    neither: it ends with 0, removes the uninstall entry, the Start-menu
    shortcut, the registry key and every file but the running exe, and leaves
    that exe in its folder, scheduled for nothing, also after the restart. An
    install over what is left and an uninstall then leave nothing."""
    exe = installed.exe
    product_code = (installed.msi.parent / "PRODUCTCODE").read_text(encoding="ascii").strip()
    c.check(e2e_scenarios.msiexec("/i", str(installed.msi), "/qn") == 0, "installing failed")
    installed.expect_installed("installed")
    running = AtItsBox(c, ctx, exe, "uninstall-running-exe")
    try:
        if running.box is None:
            return
        code = e2e_scenarios.msiexec("/x", product_code, "/qn", "/norestart")
        print("uninstall while running: exit code %d" % code)
        c.check(code == 0, "the uninstall while running: exit code %d (Windows: 3010; Wine 8.0 "
                "ends with 0)" % code)
        running.still_waits("after the uninstall while running")
        left_behind("after the uninstall while running", c, installed)
        running.answer()
    finally:
        running.end()
    left_behind("after the exe ended", c, installed)
    restart(c, "uninstall while running")
    left_behind("after the restart", c, installed)
    c.check(e2e_scenarios.msiexec("/i", str(installed.msi), "/qn") == 0,
            "installing over what the uninstall while running left failed")
    installed.expect_installed("installed over what the uninstall while running left")
    installed.uninstall("uninstalled after the uninstall while running")


def left_behind(when: str, c: Checks, installed: Installed) -> None:
    """What Wine's uninstall while the exe runs leaves: the exe alone in its
    folder, as shipped, with no uninstall entry, shortcut, registry key or
    pending file operation of ours."""
    exe, install_dir = installed.exe, installed.install_dir
    names = sorted(p.name for p in install_dir.iterdir()) if install_dir.exists() else None
    c.check(names == [exe.name] and exe.read_bytes() == installed.shipped[exe.name],
            "%s: the install folder holds %r, not the shipped %s alone" % (when, names, exe.name))
    c.check(uninstall_entries() == {}, "%s: uninstall entries %r" % (when, uninstall_entries()))
    c.check(start_menu_shortcuts() == [], "%s: shortcuts %r" % (when, start_menu_shortcuts()))
    c.check(wine_reg_query(OUR_KEY) is None, "%s: %s is left" % (when, OUR_KEY))
    c.check(pending_of_ours() == [], "%s: pending file operations %r (Wine 8.0 schedules none)"
            % (when, pending_of_ours()))


WINE_CHECKS = {"install": install_checks, "running": running_checks,
               "uninstall-running": uninstall_running_checks}
# The checks that install the older version first.
NEED_OLDER = ("install", "running")


def main(argv: list[str] | None = None) -> int:
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("which", choices=["older", *WINE_CHECKS],
                   help="older: make the older release into OUT/older; install: the tables "
                        "and 1. to 7.; running: 8. (both need OUT/older); uninstall-running: 9.")
    p.add_argument("--dist", type=Path, help="the release folder make-release wrote")
    p.add_argument("--build", type=Path, help="the Windows build tree")
    p.add_argument("--sim", type=Path, help="the Linux gliederwerk-sim")
    p.add_argument("--out", type=Path, required=True, help="folder for the older release and runs")
    a = p.parse_args(argv)
    out = a.out.resolve()
    version = project_version()
    c = Checks("msi_test " + a.which)
    if a.which == "older":
        return make_older(c, out, version)
    if a.dist is None or a.build is None or a.sim is None:
        p.error("--dist, --build and --sim are needed")
    if not e2e_scenarios.run_scenario.in_wine_env("msi_test"):
        return 2
    msi = a.dist.resolve() / ("Gliederwerk-%s-x64.msi" % version)
    archive = a.dist.resolve() / ("Gliederwerk-%s-win64.zip" % version)
    old = older_version(version)
    older_msi = out / "older" / ("Gliederwerk-%s-x64.msi" % old)
    if not (c.check(msi.exists(), "no %s" % msi) and c.check(archive.exists(), "no %s" % archive)
            and c.check(older_msi.exists() or a.which not in NEED_OLDER,
                        "no %s: `msi_test.py older --out %s` makes it (the "
                        "test release.msi-older)" % (older_msi, out))):
        return c.finish()
    with zipfile.ZipFile(archive) as z:
        shipped = {name: z.read(name) for name in INSTALLED_FILES}
    work = out / a.which
    work.mkdir(parents=True, exist_ok=True)
    shipped_exe = work / "shipped-Gliederwerk.exe"
    shipped_exe.write_bytes(shipped["Gliederwerk.exe"])
    installed = Installed(c, msi, version, shipped)
    ctx = e2e_scenarios.Context(a.build.resolve(), a.sim.resolve(), work / "runs")
    ctx.out.mkdir(parents=True, exist_ok=True)
    ctx.exe = installed.exe
    ctx.screenshots = work / "screenshots"
    WINE_CHECKS[a.which](c, installed, older_msi, old, shipped_exe, ctx)
    return c.finish()


class AtItsBox:
    """An installed exe started as a user starts it, no CATIA running: it waits
    at its first box until the box is answered. box is None when the box did
    not come (a failed check says why)."""

    def __init__(self, c: Checks, ctx: e2e_scenarios.Context, exe: Path, name: str):
        self.c = c
        self.driver = e2e_scenarios.run_scenario.Driver(ctx.driver, exe.name)
        self.log = ctx.out / ("%s.log" % name)
        with open(self.log, "wb") as stream:
            self.process = subprocess.Popen(["wine", str(exe)], stdin=subprocess.DEVNULL,
                                            stdout=stream, stderr=stream)
        # Short waits, each a new driver process: one started while Wine
        # still sets up the prefix's desktop (the exe's start brings Wine up)
        # may never see the box.
        self.box = None
        deadline = time.monotonic() + 30.0
        while self.box is None and self.process.poll() is None and time.monotonic() < deadline:
            self.box = self.driver.wait(2.0)
        if not c.check(self.box is not None and
                       self.box.get("text") == e2e_scenarios.HOST_MISSING_TEXT,
                       "%s: the exe's first box: %r (the exe %s; its output: %r)"
                       % (name, self.box, "runs" if self.process.poll() is None else
                          "ended with %s" % self.process.poll(), self.log.read_bytes()[-2000:])):
            self.box = None

    def still_waits(self, when: str) -> None:
        """The exe still runs, with the same box open."""
        c = self.c
        c.check(self.process.poll() is None and self.driver.running() == 1,
                "%s: the exe does not run" % when)
        still = self.driver.wait(1.0)
        c.check(still is not None and still.get("pid") == self.box.get("pid"),
                "%s: the exe's box is gone: %r" % (when, still))

    def answer(self) -> None:
        """The box answered: the exe ends."""
        pressed = self.driver.press("OK", pid=self.box.get("pid"))
        self.c.check(pressed["exit_code"] == 0, "answering the exe's box: %r" % pressed)
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.c.fail("the exe did not end after its box was answered")

    def end(self) -> None:
        if self.process.poll() is None:
            self.process.kill()


def restart(c: Checks, what: str) -> None:
    """The prefix restarted: what is left of the session (its desktop) ends,
    wineboot -r does what waits for a restart (PendingFileRenameOperations),
    and the session starts again."""
    started = time.monotonic()
    restarted: list[int] = []
    e2e_scenarios.run_scenario.restart_session(lambda: restarted.append(subprocess.run(
        ["wineboot", "-r"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, timeout=120).returncode))
    print("%s: the restart took %.1f s" % (what, time.monotonic() - started))
    c.check(restarted == [0], "%s: wineboot -r failed: %r" % (what, restarted))


def upgrade_while_running(c: Checks, ctx: e2e_scenarios.Context, older_msi: Path, msi: Path,
                          old: str, exe: Path, shipped_exe: Path) -> None:
    """The older version installed and started, its first box (no CATIA runs)
    open; the newer installed with /qn alone; the box answered, the prefix
    restarted. What is installed then is for the caller to check."""
    began = time.monotonic()
    old_version = old + ".0"
    new_version = exe_file_version(shipped_exe)[0]
    c.check(e2e_scenarios.msiexec("/i", str(older_msi), "/qn") == 0, "installing %s failed" % old)
    c.check(exe_file_version(exe)[0] == old_version,
            "the installed older exe has FileVersion %r" % (exe_file_version(exe),))
    running = AtItsBox(c, ctx, exe, "running-exe")
    try:
        if running.box is None:
            return
        servers = wineserver_pids()
        started = time.monotonic()
        code = e2e_scenarios.msiexec("/i", str(msi), "/qn")
        took = time.monotonic() - started
        print("upgrade while running: msiexec took %.1f s, exit code %d" % (took, code))
        c.check(code in REBOOT_REQUIRED,
                "the upgrade while %s runs: exit code %d, not 3010 (a restart is needed)"
                % (old, code))
        # No restart: the old exe and its box are still there, and the
        # prefix's wineserver is the one that served them.
        running.still_waits("after the upgrade")
        c.check(servers != [] and wineserver_pids() == servers,
                "the wineserver changed during the upgrade: %r, then %r"
                % (servers, wineserver_pids()))
        c.check(exe_file_version(exe)[0] == old_version,
                "the running exe was replaced before a restart: FileVersion %r"
                % (exe_file_version(exe),))
        # The new exe waits beside it under a name of its own, to be renamed
        # over the old one at the restart.
        pending = pending_of_ours()
        target = INSTALL_LOCATION + exe.name
        c.check(pending is not None and
                any(new.lower() == target.lower() and old_name.lower() != target.lower()
                    for old_name, new in pending),
                "after the upgrade while running, no rename onto %s waits for the restart: %r"
                % (target, pending))
        running.answer()
    finally:
        running.end()
    restart(c, "upgrade while running")
    c.check(exe_file_version(exe)[0] == new_version,
            "after the restart the installed exe has FileVersion %r, not %s"
            % (exe_file_version(exe), new_version))
    c.check(pending_of_ours() == [], "after the restart, still pending: %r" % pending_of_ours())
    print("upgrade while running: %.1f s in all, from the older install to the restart"
          % (time.monotonic() - began))


if __name__ == "__main__":
    sys.exit(main())
