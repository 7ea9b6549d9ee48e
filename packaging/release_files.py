#!/usr/bin/env python3
"""The files of a release that scripts/make-release writes with exact bytes.

    release_files.py liesmich SOURCE TARGET
        The read-me in its shipped form: comment lines ("#" first) dropped,
        CRLF line ends, UTF-8 with a byte order mark.
    release_files.py notices MAP TARGET
        Lizenzen.txt, the notices of the code of others that the exe links
        statically, made from the exe's link map MAP and the Debian copyright
        files of the linked libraries' packages (packaging/notices.py), in
        the read-me's shipped form. Exit 1 with the reason when a linked file
        has no notice.
    release_files.py zip ARCHIVE EPOCH FILE...
        A ZIP of the files, in the order given, under their base names: every
        entry dated EPOCH (seconds, UTC; ZIP's two-second steps, 1980 at the
        earliest), mode 0644, deflated. The same files give the same bytes.
    release_files.py uuid NAMESPACE TEXT
        The name-based UUID (version 5) of TEXT under the UUID NAMESPACE, in
        capitals: a code that stays the same for the same TEXT.
"""

from __future__ import annotations

import sys
import time
import uuid
import zipfile
from pathlib import Path

BOM = "\ufeff"


def shipped(lines: list[str]) -> bytes:
    """A text file as the release ships it: trailing blanks and empty last
    lines dropped, CRLF line ends, UTF-8 with a byte order mark, so that
    Notepad shows the umlauts on every Windows."""
    kept = [line.rstrip() for line in lines]
    while kept and not kept[-1]:
        kept.pop()
    return (BOM + "\r\n".join(kept) + "\r\n").encode("utf-8")


def liesmich(source: Path, target: Path) -> None:
    lines = source.read_text(encoding="utf-8").splitlines()
    target.write_bytes(shipped([line for line in lines if not line.startswith("#")]))


def notices(link_map: Path, target: Path) -> int:
    import notices as made  # beside this file

    try:
        text = made.notices(link_map.read_text(encoding="utf-8", errors="replace"))
    except made.NoticeError as e:
        print("release_files.py notices: %s" % e, file=sys.stderr)
        return 1
    target.write_bytes(shipped(text.splitlines()))
    return 0


def archive(target: Path, epoch: int, files: list[Path]) -> None:
    stamp = time.gmtime(max(epoch, 315532800))[:6]  # 1980-01-01, ZIP's first day
    with zipfile.ZipFile(target, "w") as z:
        for path in files:
            info = zipfile.ZipInfo(path.name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so that the mode below is what is read
            info.external_attr = (0o100644 << 16)
            z.writestr(info, path.read_bytes(), compresslevel=9)


def main(argv: list[str]) -> int:
    if len(argv) == 3 and argv[0] == "liesmich":
        liesmich(Path(argv[1]), Path(argv[2]))
    elif len(argv) == 3 and argv[0] == "notices":
        return notices(Path(argv[1]), Path(argv[2]))
    elif len(argv) >= 4 and argv[0] == "zip":
        archive(Path(argv[1]), int(argv[2]), [Path(a) for a in argv[3:]])
    elif len(argv) == 3 and argv[0] == "uuid":
        print(str(uuid.uuid5(uuid.UUID(argv[1]), argv[2])).upper())
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
