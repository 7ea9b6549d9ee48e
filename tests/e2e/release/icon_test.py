#!/usr/bin/env python3
"""The application icon in the exe: the first icon group of each exe given
(the build tree's and the one in the release ZIP) holds the eight sizes 16,
20, 24, 32, 40, 48, 64 and 256 pixels at 32 bits, the 256 one as PNG, and
each image is the one of app/win/gliederwerk.ico. And the committed .ico is
what app/win/icon/make_icon.py draws. Reads the resources with wrestool
(icoutils).

    python3 tests/e2e/release/icon_test.py --exe Gliederwerk.exe [--zip RELEASE.zip] --out DIR
"""

from __future__ import annotations

import argparse
import struct
import subprocess
import sys
import zipfile
from pathlib import Path

from release_checks import ROOT, Checks

ICO = ROOT / "app" / "win" / "gliederwerk.ico"
SIZES = [16, 20, 24, 32, 40, 48, 64, 256]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def resources(exe: Path, kind: int) -> dict[int, bytes]:
    """The resources of one type, by their numeric name, in the file's order."""
    listing = subprocess.run(["wrestool", "-l", "--type=%d" % kind, str(exe)],
                             capture_output=True, text=True, check=True).stdout
    found = {}
    for line in listing.splitlines():
        name = int(line.split("--name=")[1].split()[0])
        found[name] = subprocess.run(["wrestool", "-x", "--raw", "--type=%d" % kind,
                                      "--name=%d" % name, str(exe)],
                                     capture_output=True, check=True).stdout
    return found


def ico_images() -> dict[int, bytes]:
    data = ICO.read_bytes()
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    images = {}
    for i in range(count):
        w, _h, _c, _r, _planes, _bits, size, offset = struct.unpack_from("<BBBBHHII", data,
                                                                          6 + 16 * i)
        images[w or 256] = data[offset:offset + size]
    return images


def check_exe(exe: Path, c: Checks) -> None:
    groups = resources(exe, 14)  # RT_GROUP_ICON
    if not groups:
        c.fail("%s: no icon group" % exe)
        return
    first = groups[min(groups)]
    _, kind, count = struct.unpack_from("<HHH", first, 0)
    entries = [struct.unpack_from("<BBBBHHIH", first, 6 + 14 * i) for i in range(count)]
    sizes = sorted(e[0] or 256 for e in entries)
    if kind != 1 or sizes != SIZES:
        c.fail("%s: first icon group has sizes %r, not %r" % (exe, sizes, SIZES))
    icons = resources(exe, 3)  # RT_ICON
    wanted = ico_images()
    for w, h, _c, _r, _planes, bits, _size, name in entries:
        side = w or 256
        image = icons.get(name, b"")
        if bits != 32 or (w, h) != (side % 256, side % 256):
            c.fail("%s: the %d-pixel image has %d bits, %dx%d" % (exe, side, bits, w, h))
        if (side == 256) != image.startswith(PNG_SIGNATURE):
            c.fail("%s: the %d-pixel image is %s PNG" % (exe, side, "a" if side != 256 else "no"))
        if image != wanted.get(side):
            c.fail("%s: the %d-pixel image differs from %s" % (exe, side, ICO.name))


def main(argv: list[str] | None = None) -> int:
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--exe", type=Path, action="append", required=True,
                   help="an exe of the build (given once for each)")
    p.add_argument("--zip", type=Path, help="a release ZIP whose exes to check too")
    p.add_argument("--out", type=Path, required=True)
    a = p.parse_args(argv)
    a.out.mkdir(parents=True, exist_ok=True)
    c = Checks("icon_test")
    exes = list(a.exe)
    if a.zip:
        with zipfile.ZipFile(a.zip) as z:
            for name in z.namelist():
                if name.endswith(".exe"):
                    (a.out / name).write_bytes(z.read(name))
                    exes.append(a.out / name)
        c.check(len(exes) == 2 * len(a.exe), "the ZIP's exes: %r" % exes[len(a.exe):])
    for exe in exes:
        check_exe(exe, c)
    drawn = a.out / "drawn"
    subprocess.run([sys.executable, str(ROOT / "app" / "win" / "icon" / "make_icon.py"),
                    "--out", str(drawn)], check=True)
    for path in [Path("app/win/gliederwerk.ico"), Path("docs/icon-16.png"),
                 Path("docs/icon-32.png"), Path("docs/icon-256.png")]:
        if (drawn / path).read_bytes() != (ROOT / path).read_bytes():
            c.fail("%s is not what make_icon.py draws: run python3 "
                   "app/win/icon/make_icon.py" % path)
    return c.finish()


if __name__ == "__main__":
    sys.exit(main())
