"""Lizenzen.txt: the notices of the code of others in Gliederwerk.exe.

Gliederwerk.exe is linked statically, so it carries parts of the runtime
libraries it is built with. This module reads the exe's link map (written by
the linker beside the exe, see app/win/CMakeLists.txt), finds the Debian
package of every library file the link took code from, and writes the
copyright lines and license texts of exactly that code, as the packages'
copyright files (/usr/share/doc/PACKAGE/copyright) give them:

- mingw-w64 (winpthreads and the runtime): its copyright file names the
  license of each source file. The source of every linked member is read
  from the member's debug information, and the file's own patterns pick its
  license (the last matching "Files:" paragraph, as the format has it).
- GCC (libstdc++ and libgcc): its copyright file is free text; the
  paragraphs on GCC, the list of runtime libraries under the GCC Runtime
  Library Exception and the exception's text are taken as written. The C++
  demangler in libstdc++ is libiberty's, under the GPL version 2 or later
  with a permission to link, which the copyright file does not write out:
  when the link takes it, the notice quotes its source's header, and the
  member is known by the functions it defines (read with nm).

Whatever the notices cannot vouch for ends the run with NoticeError, naming
the file: a library of another package, a GCC library other than libstdc++
and libgcc, a libstdc++ member that holds code under another license, a
member whose source is unknown, a license whose text the copyright file does
not write out, a libstdc++ member that defines the demangler's functions
other than the one whose header is quoted, or that one without them. The
same link and the same packages give the same bytes.

    release_files.py notices MAP TARGET
"""

from __future__ import annotations

import fnmatch
import hashlib
import os
import re
import shutil
import struct
import subprocess
import tempfile
import textwrap
from dataclasses import dataclass, field
from pathlib import Path

MINGW_PACKAGE = "mingw-w64-x86-64-dev"
GCC_PACKAGES = ("gcc-mingw-w64-x86-64-posix", "g++-mingw-w64-x86-64-posix")
# Reads the debug information of the toolchain's objects: the toolchain's
# own objdump, else the build machine's (which reads PE objects too).
OBJDUMPS = ("x86_64-w64-mingw32-objdump", "objdump")
# Lists the symbols that the toolchain's archives define, likewise.
NMS = ("x86_64-w64-mingw32-nm", "nm")
DOC = Path("/usr/share/doc")

WINPTHREADS_SOURCES = "mingw-w64-libraries/winpthreads/"
# What reaches the exe from mingw-w64 through its headers rather than its
# archives: the inline parts of pthread.h, compiled into libstdc++'s threads
# (the posix thread model) and into our own code.
HEADER_SOURCES = ("mingw-w64-libraries/winpthreads/include/pthread.h",)

# The GCC files whose code is libstdc++'s and libgcc's.
GCC_FILES = ("libstdc++.a", "libgcc.a", "libgcc_eh.a", "crtbegin.o", "crtend.o")
# libstdc++ members with code that GCC's copyright file does not cover:
# floating-point to_chars and from_chars embed Ryu and fast_float.
GCC_MEMBERS_OF_OTHERS = {"floating_to_chars.o": "Ryu", "floating_from_chars.o": "fast_float"}
# The paragraphs of GCC's copyright file that make its notice, by their
# opening words; the exception runs from its title to its last sentence.
GCC_PARAGRAPHS = ("GCC is Copyright", "GCC is free software", "GCC is distributed",
                  "Files that have exception clauses",
                  "The following runtime libraries are licensed")
# The libstdc++ members built from libiberty's sources, by the functions that
# make each one: the C++ demangler, from libiberty/cp-demangle.c.
LIBIBERTY_MEMBERS = {"cp-demangle.o": ("__cxa_demangle", "__gcclibcxx_demangle_callback")}
# Its license, as the header of libiberty/cp-demangle.c writes it (the same
# in GCC's releases since 2003; the copyright line, whose years change with
# each release, names the Free Software Foundation, as GCC's does).
LIBIBERTY_SOURCE = "libiberty/cp-demangle.c"
LIBIBERTY_HEADER = """\
This file is part of the libiberty library, which is part of GCC.

This file is free software; you can redistribute it and/or modify
it under the terms of the GNU General Public License as published by
the Free Software Foundation; either version 2 of the License, or
(at your option) any later version.

In addition to the permissions in the GNU General Public License, the
Free Software Foundation gives you unlimited permission to link the
compiled version of this file into combinations with other programs,
and to distribute those combinations without any restriction coming
from the use of this file.  (The General Public License restrictions
do apply in other respects; for example, they cover modification of
the file, and distribution when not linked into a combined
executable.)

This program is distributed in the hope that it will be useful,
but WITHOUT ANY WARRANTY; without even the implied warranty of
MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the
GNU General Public License for more details."""
GCC_EXCEPTION = ("GCC RUNTIME LIBRARY EXCEPTION",
                 "requirements of the license of GCC.")
GCC_RUNTIME_LIBRARIES = ("libgcc", "libstdc++-v3")

TITLE = "Lizenzen"
INTRO = ("Gliederwerk.exe ist ein einzelnes, statisch gebundenes Programm. Es "
         "enthält Teile der Laufzeitbibliotheken, mit denen es gebaut ist:")
WINPTHREADS = "winpthreads"
WINPTHREADS_ABOUT = "winpthreads, die POSIX-Threads für Windows aus mingw-w64"
RUNTIME = "Laufzeit von mingw-w64"
RUNTIME_ABOUT = "die Laufzeit von mingw-w64 (mingw-w64-crt)"
GCC = "libstdc++ und libgcc"
GCC_ABOUT = "libstdc++ und libgcc aus GCC"
SOURCES = ("Hier stehen ihre Urheberrechtsvermerke und Lizenztexte im Wortlaut, "
           "so wie sie jeder Weitergabe beiliegen sollen, aus den "
           "Copyright-Dateien der Debian-Pakete, aus denen Gliederwerk.exe gebaut "
           "ist:")
FROM = "Aus: {}"
GCC_NOTE = ("libstdc++ und libgcc stehen unter der GNU General Public License, "
            "Version 3, mit der GCC Runtime Library Exception, Version 3.1. Die "
            "Ausnahme erlaubt, ein mit GCC gebautes Programm mit diesen "
            "Bibliotheken zu eigenen Bedingungen weiterzugeben, und verlangt "
            "dafür nichts; dieser Vermerk nennt sie.")
LIBIBERTY_NOTE = ("Der C++-Demangler in libstdc++.a (cp-demangle.o) stammt aus libiberty "
                  "und steht unter der GNU General Public License, Version 2 oder einer "
                  "späteren, mit der unbeschränkten Erlaubnis, ihn in andere Programme zu "
                  "binden und diese weiterzugeben.")
LIBIBERTY_FROM = "dem Kopf der Quelldatei %s von GCC" % LIBIBERTY_SOURCE


class NoticeError(Exception):
    """What keeps the notices from being made, naming the file."""


@dataclass(frozen=True)
class Linked:
    """One file of the toolchain the link took code from: an archive member
    (member set) or an object file."""
    path: str
    member: str | None = None

    def __str__(self) -> str:
        return "%s(%s)" % (self.path, self.member) if self.member else self.path


def linked_files(link_map: str) -> list[Linked]:
    """The archive members and object files of a GNU ld map that lie outside
    the build tree (absolute paths; the project's own are relative)."""
    found: set[Linked] = set()
    members = False
    for line in link_map.splitlines():
        if line.startswith("Archive member included"):
            members = True
        elif members and line and not line[0].isspace():
            m = re.match(r"(.+?)\(([^()]+)\)(\s|$)", line)
            if m is None:
                members = False
            elif os.path.isabs(m.group(1)):
                found.add(Linked(os.path.realpath(m.group(1)), m.group(2)))
        m = re.match(r"LOAD (/\S+\.o(bj)?)$", line)
        if m:
            found.add(Linked(os.path.realpath(m.group(1))))
    return sorted(found, key=lambda f: (f.path, f.member or ""))


def owners(paths: list[str]) -> dict[str, str]:
    """The Debian package of each path."""
    done = subprocess.run(["dpkg-query", "-S", *paths], capture_output=True, text=True)
    owned = {}
    for line in done.stdout.splitlines():
        if line.startswith("diversion "):
            continue
        packages, _, path = line.partition(": ")
        owned[path] = packages.split(", ")[0].split(":")[0]
    for path in paths:
        if path not in owned:
            raise NoticeError("Gliederwerk.exe links %s, which no Debian package holds: "
                              "its license is unknown" % path)
    return owned


def package_version(package: str) -> str:
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                          capture_output=True, text=True, check=True).stdout


def copyright_file(package: str) -> str:
    path = DOC / package / "copyright"
    if not path.is_file():
        raise NoticeError("the package %s has no %s" % (package, path))
    return path.read_text(encoding="utf-8")


# --- Archives and objects -------------------------------------------------

def archive_members(path: str) -> dict[str, bytes]:
    """The members of an ar archive by name (the first of equal names)."""
    data = Path(path).read_bytes()
    if not data.startswith(b"!<arch>\n"):
        raise NoticeError("%s is no ar archive" % path)
    members: dict[str, bytes] = {}
    names = b""
    at = 8
    while at + 60 <= len(data):
        header = data[at:at + 60]
        size = int(header[48:58])
        body = data[at + 60:at + 60 + size]
        at += 60 + size + (size & 1)
        name = header[:16].decode("ascii").rstrip()
        if name in ("/", "/SYM64/"):
            continue
        if name == "//":
            names = body
            continue
        if name.startswith("/"):
            start = int(name[1:])
            name = names[start:names.index(b"/\n", start)].decode("utf-8")
        else:
            name = name.rstrip("/")
        members.setdefault(name, body)
    return members


def section_names(obj: bytes) -> list[str]:
    """The section names of a COFF object (short names; long ones as /N)."""
    count = struct.unpack_from("<H", obj, 2)[0]
    optional = struct.unpack_from("<H", obj, 16)[0]
    return [obj[20 + optional + 40 * i:28 + optional + 40 * i].rstrip(b"\0").decode("latin-1")
            for i in range(count)]


def is_import_stub(obj: bytes) -> bool:
    """A member of an import library: dlltool's stub of one DLL entry."""
    return any(name.startswith(".idata$") for name in section_names(obj))


_sources: dict[bytes, str | None] = {}


def source_of(obj: bytes, scratch: Path) -> str | None:
    """The source file an object was compiled from, by its debug information
    (the compile unit's name, relative to the package's source tree)."""
    key = hashlib.sha256(obj).digest()
    if key not in _sources:
        objdump = next((shutil.which(o) for o in OBJDUMPS if shutil.which(o)), None)
        if objdump is None:
            raise NoticeError("no objdump to read the linked objects' sources: "
                              "install binutils-mingw-w64-x86-64")
        path = scratch / "member.o"
        path.write_bytes(obj)
        dump = subprocess.run([objdump, "--dwarf=info", str(path)], capture_output=True,
                              text=True).stdout
        m = re.search(r"DW_AT_name\s*:(?:\s*\(indirect[^)]*\):)?\s*(\S+)", dump)
        _sources[key] = os.path.normpath(m.group(1)) if m else None
    return _sources[key]


def defined_symbols(archive: str) -> dict[str, set[str]]:
    """The external symbols that each member of an ar archive defines."""
    nm = next((shutil.which(n) for n in NMS if shutil.which(n)), None)
    if nm is None:
        raise NoticeError("no nm to read the symbols of %s: install binutils-mingw-w64-x86-64"
                          % archive)
    done = subprocess.run([nm, "-A", "-g", "--defined-only", archive], capture_output=True,
                          text=True)
    if done.returncode != 0:
        raise NoticeError("nm cannot read %s: %s" % (archive, done.stderr.strip()))
    symbols: dict[str, set[str]] = {}
    for line in done.stdout.splitlines():
        where, _, name = line.rpartition(" ")
        member = where.rsplit(":", 2)[-2] if where.count(":") >= 2 else ""
        symbols.setdefault(member, set()).add(name)
    return symbols


# --- Debian's machine-readable copyright format ---------------------------

@dataclass
class Paragraph:
    index: int
    fields: dict[str, list[str]] = field(default_factory=dict)

    def first(self, name: str) -> str:
        return self.fields[name][0].strip() if name in self.fields else ""

    def body(self, name: str) -> list[str]:
        """A field's continuation lines, unfolded: one leading blank off, a
        lone "." as an empty line."""
        lines = [line[1:] if line[:1] in (" ", "\t") else line
                 for line in self.fields.get(name, [])[1:]]
        lines = ["" if line.strip() == "." else line.rstrip() for line in lines]
        return lines


def paragraphs(text: str) -> list[Paragraph]:
    found: list[Paragraph] = []
    current: Paragraph | None = None
    name = ""
    for line in text.splitlines():
        if not line.strip():
            current = None
        elif line[0] in (" ", "\t"):
            if current is not None and name:
                current.fields[name].append(line)
        else:
            if current is None:
                current = Paragraph(len(found))
                found.append(current)
            name, _, value = line.partition(":")
            current.fields[name] = [value]
    return found


class Dep5:
    """A copyright file in Debian's machine-readable format."""

    def __init__(self, text: str, where: str) -> None:
        self.where = where
        all_paragraphs = paragraphs(text)
        self.files = [p for p in all_paragraphs if "Files" in p.fields]
        self.licenses = {p.first("License"): p.body("License") for p in all_paragraphs
                         if "Files" not in p.fields and "License" in p.fields}

    def paragraph_of(self, source: str) -> Paragraph:
        """The paragraph that gives the license of a source file: the last
        whose patterns match."""
        matching = [p for p in self.files
                    if any(fnmatch.fnmatchcase(source, pattern)
                           for line in p.fields["Files"] for pattern in line.split())]
        if not matching:
            raise NoticeError("%s names no license for %s" % (self.where, source))
        return matching[-1]

    def texts(self, p: Paragraph) -> list[tuple[str, list[str]]]:
        """The license texts of a paragraph: its own, or those of the license
        paragraphs its License line names."""
        if p.body("License"):
            return [(p.first("License"), p.body("License"))]
        texts = []
        for name in re.split(r"\s+(?:and|or)\s+|\s*,\s*", p.first("License")):
            text = self.licenses.get(name)
            if not text or any("/usr/share/common-licenses" in line for line in text):
                raise NoticeError("%s does not write out the license %s of %s: "
                                  "Lizenzen.txt would lack its text"
                                  % (self.where, name, " ".join(p.fields["Files"]).split()[0]))
            texts.append((name, text))
        return texts

    def render(self, p: Paragraph) -> list[str]:
        copyright = [line.strip() for line in p.fields["Copyright"] if line.strip()]
        lines = ["Copyright: " + copyright[0]] + [" " * 11 + c for c in copyright[1:]]
        lines.append("License: " + p.first("License"))
        texts = self.texts(p)
        for name, text in texts:
            lines.append("")
            if len(texts) > 1:
                lines += [name + ":", ""]
            lines += text
        return lines


# --- GCC's copyright file -------------------------------------------------

def gcc_notice(text: str, where: str) -> list[str]:
    """The paragraphs of GCC's copyright file on GCC, its runtime libraries
    and the GCC Runtime Library Exception, as written."""
    blocks = re.split(r"\n[ \t]*\n", text.replace("\r\n", "\n"))
    chosen = []
    for opening in GCC_PARAGRAPHS:
        found = [i for i, b in enumerate(blocks) if b.lstrip("\n").startswith(opening)]
        if not found:
            raise NoticeError("%s has no paragraph beginning %r" % (where, opening))
        at = found[0]
        chosen.append(blocks[at].strip("\n"))
        # A list that the paragraph introduces belongs to it.
        while at + 1 < len(blocks) and blocks[at + 1].lstrip("\n").startswith(" - "):
            at += 1
            chosen.append(blocks[at].strip("\n"))
    libraries = "\n".join(chosen)
    for library in GCC_RUNTIME_LIBRARIES:
        if not re.search(r"^ - %s\b" % re.escape(library), libraries, re.M):
            raise NoticeError("%s no longer lists %s under the GCC Runtime Library Exception"
                              % (where, library))
    title, last = GCC_EXCEPTION
    start = [i for i, b in enumerate(blocks) if b.strip() == title]
    end = [i for i, b in enumerate(blocks) if b.rstrip().endswith(last)]
    if not start or not end or end[-1] < start[0]:
        raise NoticeError("%s holds no text of the GCC Runtime Library Exception" % where)
    chosen += [b.strip("\n") for b in blocks[start[0]:end[-1] + 1]]
    lines: list[str] = []
    for block in chosen:
        lines += [line.rstrip() for line in block.split("\n")] + [""]
    return lines[:-1]


# --- The notices ----------------------------------------------------------

def heading(title: str, underline: str) -> list[str]:
    return [title, underline * len(title)]


def wrapped(text: str) -> list[str]:
    return textwrap.wrap(text, 76, break_on_hyphens=False)


def notices(link_map: str) -> str:
    """The text of Lizenzen.txt for the link that wrote link_map."""
    linked = linked_files(link_map)
    if not linked:
        raise NoticeError("the link map names no library: not a map of Gliederwerk.exe")
    owned = owners(sorted({f.path for f in linked}))
    by_package: dict[str, list[Linked]] = {}
    for f in linked:
        by_package.setdefault(owned[f.path], []).append(f)
    for package, files in sorted(by_package.items()):
        if package != MINGW_PACKAGE and package not in GCC_PACKAGES:
            raise NoticeError("Gliederwerk.exe links %s of the package %s, for which "
                              "Lizenzen.txt has no notice" % (files[0], package))

    sections: list[tuple[str, str, list[str]]] = []
    if MINGW_PACKAGE in by_package:
        sections += mingw_sections(by_package[MINGW_PACKAGE])
    gcc = [p for p in GCC_PACKAGES if p in by_package]
    if gcc:
        sections.append(gcc_section(gcc, [f for p in gcc for f in by_package[p]]))

    packages = sorted(by_package)
    lines = heading(TITLE, "=") + [""] + wrapped(INTRO) + [""]
    lines += ["- " + about for _title, about, _body in sections] + [""]
    lines += wrapped(SOURCES) + [""]
    lines += ["  %s %s" % (p, package_version(p)) for p in packages]
    for title, _about, body in sections:
        lines += ["", ""] + heading(title, "-") + [""] + body
    return "\n".join(lines) + "\n"


def mingw_sections(files: list[Linked]) -> list[tuple[str, str, list[str]]]:
    where = str(DOC / MINGW_PACKAGE / "copyright")
    dep5 = Dep5(copyright_file(MINGW_PACKAGE), where)
    general = [p for p in dep5.files if p.fields["Files"][0].split() == ["*"]]
    needed: dict[int, set[str]] = {}  # paragraph index -> the sections it goes into

    def need(p: Paragraph, source: str) -> None:
        section = WINPTHREADS if source.startswith(WINPTHREADS_SOURCES) else RUNTIME
        needed.setdefault(p.index, set()).add(section)

    with tempfile.TemporaryDirectory() as scratch:
        archives: dict[str, dict[str, bytes]] = {}
        for f in files:
            if f.member is None:
                obj = Path(f.path).read_bytes()
            else:
                if f.path not in archives:
                    archives[f.path] = archive_members(f.path)
                if f.member not in archives[f.path]:
                    raise NoticeError("%s has no member %s" % (f.path, f.member))
                obj = archives[f.path][f.member]
            source = source_of(obj, Path(scratch))
            if source is not None:
                need(dep5.paragraph_of(source), source)
            elif is_import_stub(obj) and general:
                # Made by dlltool from a .def file of the runtime: the
                # copyright file's general paragraph.
                need(general[0], "mingw-w64-crt/")
            else:
                raise NoticeError("%s has no debug information that names its source: "
                                  "its license in %s is unknown" % (f, where))
    if any(section == WINPTHREADS for sections in needed.values() for section in sections):
        for source in HEADER_SOURCES:
            need(dep5.paragraph_of(source), source)

    origin = wrapped(FROM.format("mingw-w64, Debian-Paket %s %s"
                                 % (MINGW_PACKAGE, package_version(MINGW_PACKAGE))))
    result = []
    for title, about in ((WINPTHREADS, WINPTHREADS_ABOUT), (RUNTIME, RUNTIME_ABOUT)):
        chosen = [p for p in dep5.files if title in needed.get(p.index, ())]
        if not chosen:
            continue
        body = list(origin)
        for p in chosen:
            body += [""] + dep5.render(p)
        result.append((title, about, body))
    return result


def gcc_section(packages: list[str], files: list[Linked]) -> tuple[str, str, list[str]]:
    for f in files:
        name = os.path.basename(f.path)
        if name not in GCC_FILES:
            raise NoticeError("Gliederwerk.exe links %s; Lizenzen.txt names only libstdc++ "
                              "and libgcc of GCC" % f)
        if f.member in GCC_MEMBERS_OF_OTHERS:
            raise NoticeError("Gliederwerk.exe links %s, which holds %s: GCC's copyright file "
                              "does not give its license" % (f, GCC_MEMBERS_OF_OTHERS[f.member]))
    demangler = libiberty_members(files)
    texts = {p: copyright_file(p) for p in packages}
    if len(set(texts.values())) != 1:
        raise NoticeError("the copyright files of %s differ" % " and ".join(packages))
    where = str(DOC / packages[0] / "copyright")
    body = wrapped(FROM.format("GCC, Debian-Pakete " + " und ".join(
        "%s %s" % (p, package_version(p)) for p in packages)))
    body += [""] + wrapped(GCC_NOTE) + [""] + gcc_notice(texts[packages[0]], where)
    if demangler:
        body += [""] + wrapped(LIBIBERTY_NOTE) + [""] + wrapped(FROM.format(LIBIBERTY_FROM))
        body += [""] + LIBIBERTY_HEADER.split("\n")
    return GCC, GCC_ABOUT, body


def libiberty_members(files: list[Linked]) -> list[Linked]:
    """The linked libstdc++ members of libiberty's code: each must define the
    functions it is known by, and no other linked member may define them."""
    found = []
    symbols: dict[str, dict[str, set[str]]] = {}
    for f in files:
        if os.path.basename(f.path) != "libstdc++.a" or f.member is None:
            continue
        if f.path not in symbols:
            symbols[f.path] = defined_symbols(f.path)
        defined = symbols[f.path].get(f.member, set())
        known = LIBIBERTY_MEMBERS.get(f.member)
        if known is not None:
            missing = [name for name in known if name not in defined]
            if missing:
                raise NoticeError("Gliederwerk.exe links %s, which does not define %s: not the "
                                  "demangler of %s whose license Lizenzen.txt quotes"
                                  % (f, ", ".join(missing), LIBIBERTY_SOURCE))
            found.append(f)
            continue
        for member, names in LIBIBERTY_MEMBERS.items():
            if defined.intersection(names):
                raise NoticeError("Gliederwerk.exe links %s, which defines %s of libiberty's %s "
                                  "in place of %s: Lizenzen.txt does not know that member"
                                  % (f, ", ".join(sorted(defined.intersection(names))),
                                     LIBIBERTY_SOURCE, member))
    return found
