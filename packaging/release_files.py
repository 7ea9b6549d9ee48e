#!/usr/bin/env python3
"""The files of a release that scripts/make-release writes with exact bytes.

    release_files.py liesmich SOURCE TARGET
        LIESMICH.txt from the German guide SOURCE (docs/LIESMICH.md): its
        Markdown as plain text that Notepad shows well (see plain_text), CRLF
        line ends, UTF-8 with a byte order mark.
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
    release_files.py file-version EXE
        The FileVersion (a.b.c.d) and the language (decimal) of the version
        resource of the Windows program EXE, as the MSI's File table holds
        them: "1.0.0.0 1031".
"""

from __future__ import annotations

import re
import struct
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


class MarkdownError(ValueError):
    """A mark of the guide that the plain text has no form for."""


HEADING = re.compile(r"^(#{1,6}) +(.*?)(?: +#+)? *$")
FENCE = re.compile(r"^( *)```")
COMMENT = re.compile(r"^ *<!--.*--> *$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
LINK = re.compile(r"\[([^\]]*)\]\(([^)]*)\)")
ESCAPE = re.compile(r"\\([!-/:-@\[-`{-~])")
LIST_ITEM = re.compile(r"^( *)((?:[-*+]|\d+\.) +)")
# Each level's underline; a heading below the third stands alone on its line.
UNDERLINES = {1: "=", 2: "-", 3: "~"}
# The width that the plain text's paragraphs are filled to, as Notepad shows
# a line without scrolling in a window of its usual size.
WIDTH = 80
# Stands for a blank inside a code span while a paragraph is filled, so that
# a path or a command is never broken across two lines.
KEPT_BLANK = "\ue000"


def plain_inline(text: str, where: int) -> str:
    """One line of the guide without its inline marks: code spans as their
    text (their blanks as KEPT_BLANK), **strong** as its text, a link to a
    heading of the guide as its text, a web link as its text and its address
    in parentheses, a backslash escape as the character."""
    out = []
    for i, part in enumerate(CODE_SPAN.split(text)):
        kind = i % 3  # 0: text around code spans, 1: the backticks, 2: code
        if kind == 1:
            continue
        if kind == 2:
            out.append(part.replace(" ", KEPT_BLANK))
            continue

        def link(match: re.Match[str]) -> str:
            words, target = match.group(1), match.group(2)
            if target.startswith("#"):
                return words
            if target.startswith(("https://", "http://")):
                return "%s (%s)" % (words, target)
            raise MarkdownError("line %d: a link to %r, which LIESMICH.txt cannot follow"
                                % (where, target))

        part = LINK.sub(link, part).replace("**", "")
        for mark in ("`", "*", "]("):
            if mark in ESCAPE.sub("", part):
                raise MarkdownError("line %d: a %r that no plain text form is made for: %r"
                                    % (where, mark, text))
        out.append(ESCAPE.sub(r"\1", part))
    return "".join(out)


def filled(lines: list[str]) -> list[str]:
    """The lines of one paragraph or list item filled anew to WIDTH: the
    first line's indentation and list mark kept, every further line indented
    to the text after the mark. Where the guide broke a line before a long
    link, no short line is left where the link's target was taken out."""
    mark = LIST_ITEM.match(lines[0])
    first = mark.group(0) if mark else " " * (len(lines[0]) - len(lines[0].lstrip(" ")))
    rest = " " * len(first)
    words = " ".join(lines)[len(first):].split()
    out: list[str] = []
    line, empty = first, True
    for word in words:
        if not empty and len(line) + 1 + len(word) > WIDTH:
            out.append(line)
            line, empty = rest, True
        line += ("" if empty else " ") + word
        empty = False
    out.append(line)
    return [line.replace(KEPT_BLANK, " ") for line in out]


def plain_text(markdown: str) -> list[str]:
    """The guide's Markdown as the lines of a plain text: a heading of the
    first three levels underlined with "=", "-" and "~" (the second with an
    empty line more before it), a lower heading as a line of its own; a
    fenced block's lines indented by two blanks, without the fences; a line
    that is only an HTML comment dropped; inline marks as plain_inline
    takes them off; each paragraph and list item filled to WIDTH (see
    filled). A table, indented or not, or a stray mark raises MarkdownError:
    the guide uses what this makes plain, nothing else."""
    lines: list[str] = []
    paragraph: list[str] = []  # the text lines of the paragraph being read

    def end_paragraph() -> None:
        if paragraph:
            lines.extend(filled(paragraph))
            paragraph.clear()

    fence: str | None = None  # the open fence's indentation
    for number, line in enumerate(markdown.splitlines(), 1):
        opened = FENCE.match(line)
        if fence is not None:
            if opened:
                fence = None
            else:
                body = line[len(fence):] if line.startswith(fence) else line.lstrip(" ")
                lines.append(fence + "  " + body)
            continue
        if opened:
            end_paragraph()
            fence = opened.group(1)
            continue
        if COMMENT.match(line):
            continue
        if line.lstrip().startswith("|"):
            raise MarkdownError("line %d: a table, which LIESMICH.txt has no form for" % number)
        heading = HEADING.match(line)
        if heading:
            end_paragraph()
            level, title = len(heading.group(1)), plain_inline(heading.group(2), number)
            title = title.replace(KEPT_BLANK, " ")
            if level == 2 and lines and lines[-1] == "":
                lines.append("")
            lines.append(title)
            if level in UNDERLINES:
                lines.append(UNDERLINES[level] * len(title))
            continue
        if not line.strip():
            end_paragraph()
            lines.append("")
            continue
        if LIST_ITEM.match(line):
            end_paragraph()
        paragraph.append(plain_inline(line, number))
    end_paragraph()
    if fence is not None:
        raise MarkdownError("a fenced block that does not end")
    return lines


def liesmich(source: Path, target: Path) -> None:
    target.write_bytes(shipped(plain_text(source.read_text(encoding="utf-8"))))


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


RT_VERSION = 16
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD


def version_resource(exe: bytes) -> bytes:
    """The first RT_VERSION resource of a PE file (its VS_VERSIONINFO)."""
    pe = struct.unpack_from("<I", exe, 0x3C)[0]
    if exe[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", exe, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", exe, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)  # PE32+ or PE32
    resource_rva = struct.unpack_from("<I", exe, directories + 2 * 8)[0]
    table = optional + optional_size
    for i in range(sections):
        size, rva, _raw_size, raw = struct.unpack_from("<IIII", exe, table + 40 * i + 8)
        if rva <= resource_rva < rva + size:
            base = raw + resource_rva - rva
            break
    else:
        raise ValueError("no resource section")

    def entries(directory: int) -> list[tuple[int, int]]:
        named, numbered = struct.unpack_from("<HH", exe, base + directory + 12)
        return [struct.unpack_from("<II", exe, base + directory + 16 + 8 * i)
                for i in range(named + numbered)]

    def subdirectory(entries_: list[tuple[int, int]], wanted: int | None) -> int:
        for name, offset in entries_:
            if wanted is None or name == wanted:
                return offset & 0x7FFFFFFF
        raise ValueError("no version resource")

    names = subdirectory(entries(0), RT_VERSION)
    languages = subdirectory(entries(names), None)
    data = subdirectory(entries(languages), None)
    data_rva, data_size = struct.unpack_from("<II", exe, base + data)
    at = base + data_rva - resource_rva
    return exe[at:at + data_size]


def file_version(exe: bytes) -> tuple[str, int]:
    """The FileVersion of VS_FIXEDFILEINFO and the first language of the
    Translation value of a PE file's version resource."""
    info = version_resource(exe)
    key = "VS_VERSION_INFO\0".encode("utf-16-le")
    fixed = (6 + len(key) + 3) & ~3
    signature, _struct_version, ms, ls = struct.unpack_from("<IIII", info, fixed)
    if info[6:6 + len(key)] != key or signature != FIXED_FILE_INFO_SIGNATURE:
        raise ValueError("no VS_FIXEDFILEINFO")
    translation = "Translation\0".encode("utf-16-le")
    at = info.find(translation)
    if at < 0:
        raise ValueError("no Translation in the version resource")
    language = struct.unpack_from("<H", info, (at + len(translation) + 3) & ~3)[0]
    version = "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    return version, language


def main(argv: list[str]) -> int:
    if len(argv) == 3 and argv[0] == "liesmich":
        liesmich(Path(argv[1]), Path(argv[2]))
    elif len(argv) == 3 and argv[0] == "notices":
        return notices(Path(argv[1]), Path(argv[2]))
    elif len(argv) >= 4 and argv[0] == "zip":
        archive(Path(argv[1]), int(argv[2]), [Path(a) for a in argv[3:]])
    elif len(argv) == 3 and argv[0] == "uuid":
        print(str(uuid.uuid5(uuid.UUID(argv[1]), argv[2])).upper())
    elif len(argv) == 2 and argv[0] == "file-version":
        print("%s %d" % file_version(Path(argv[1]).read_bytes()))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
