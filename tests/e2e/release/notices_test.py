#!/usr/bin/env python3
"""The notices of what Gliederwerk.exe links statically: Lizenzen.txt.

1. The release's ZIP holds Lizenzen.txt as the release ships its texts
   (UTF-8 with a byte order mark, CRLF line ends). Its winpthreads part
   holds both of winpthreads' licenses, the Expat (MIT) text and the
   BSD-3-clause text with Lockless Inc.'s copyright; a part names the
   mingw-w64 runtime, one libstdc++ and libgcc with GCC's own paragraphs as
   its copyright file writes them, the text of the GCC Runtime Library
   Exception and, for the demangler the exe links, libiberty's license with
   its permission to link. The packages it names, each with its version,
   are the ones that dpkg names for the files of the link.
2. It is what packaging/notices.py makes from the link map of this build's
   exe: the release's notices cover what the exe links.
3. The notices follow the link: maps changed from this build's, with a
   member added or taken away, give the licenses of exactly the linked
   sources (the demangler's license goes with its member), and whatever the
   notices cannot vouch for ends the run with the file named.

    python3 tests/e2e/release/notices_test.py --zip RELEASE.zip \
        --map build/windows/app/win/Gliederwerk.map --out DIR
"""

from __future__ import annotations

import argparse
import os
import re
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

from release_checks import ROOT, Checks

sys.path.insert(0, str(ROOT / "packaging"))
import notices  # noqa: E402  (the generator under test)
import release_files  # noqa: E402  (the shipped form)

NAME = "Lizenzen.txt"

# Phrases of the license texts, compared with runs of blanks and line ends
# as one blank.
EXPAT = ("Permission is hereby granted, free of charge, to any person obtaining a copy of "
         "this software and associated documentation files",
         "The above copyright notice and this permission notice shall be included in all "
         "copies or substantial portions of the Software.")
LOCKLESS = ("Neither the name of Lockless Inc. nor the names of its contributors may be used "
            "to endorse or promote products derived from this software without specific "
            "prior written permission.",)
EXCEPTION = ("GCC RUNTIME LIBRARY EXCEPTION", "Version 3.1, 31 March 2009",
             "You have permission to propagate a work of Target Code formed by combining the "
             "Runtime Library with Independent Modules",
             "presumption that third-party software is unaffected by the copyleft requirements "
             "of the license of GCC.")
# The paragraphs of GCC's copyright file that its part holds as written, by
# their opening words.
GCC_OWN = ("GCC is Copyright", "GCC is free software", "GCC is distributed in the hope",
           "Files that have exception clauses", "The following runtime libraries are licensed")
GCC_COPYRIGHT = Path("/usr/share/doc/gcc-mingw-w64-x86-64-posix/copyright")
# The demangler's license from the header of libiberty/cp-demangle.c.
DEMANGLER = "cp-demangle.o"
LIBIBERTY = ("This file is part of the libiberty library, which is part of GCC.",
             "either version 2 of the License, or (at your option) any later version.",
             "In addition to the permissions in the GNU General Public License, the Free "
             "Software Foundation gives you unlimited permission to link the compiled version "
             "of this file into combinations with other programs, and to distribute those "
             "combinations without any restriction coming from the use of this file.",
             "This program is distributed in the hope that it will be useful, but WITHOUT ANY "
             "WARRANTY;")


def flat(text: str) -> str:
    return " ".join(text.split())


def sections(text: str) -> dict[str, str]:
    """The parts of the notices by their headings (a line underlined with -)."""
    lines = text.splitlines()
    starts = [i for i in range(len(lines) - 1)
              if lines[i] and set(lines[i + 1]) == {"-"} and len(lines[i + 1]) == len(lines[i])]
    return {lines[s]: "\n".join(lines[s + 2:(starts + [len(lines)])[n + 1]])
            for n, s in enumerate(starts)}


def check_contents(c: Checks, text: str, where: str) -> None:
    # The texts as written: the copyright files' folding (a blank before
    # each line, "." for an empty one) undone.
    lines = text.splitlines()
    c.check("." not in (line.strip() for line in lines),
            "%s: a line holds only the copyright file's \".\"" % where)
    c.check(" * Neither the name of Lockless Inc. nor the names of its" in lines and
            "The above copyright notice and this permission notice shall be" in lines,
            "%s: the license texts' lines are not as written" % where)
    parts = sections(text)
    c.check(list(parts) == [notices.WINPTHREADS, notices.RUNTIME, notices.GCC],
            "%s: parts %r" % (where, list(parts)))
    winpthreads = parts.get(notices.WINPTHREADS, "")
    for phrase in EXPAT + LOCKLESS:
        c.check(phrase in flat(winpthreads), "%s: winpthreads lacks %r" % (where, phrase[:50]))
    c.check(re.search(r"^Copyright: .*mingw-w64 project$", winpthreads, re.M) is not None and
            re.search(r"^Copyright: .*Lockless Inc\.$", winpthreads, re.M) is not None,
            "%s: winpthreads lacks the mingw-w64 project's or Lockless Inc.'s copyright" % where)
    runtime = parts.get(notices.RUNTIME, "")
    c.check(re.search(r"^Copyright: .*mingw-w64 project$", runtime, re.M) is not None and
            re.search(r"^License: ZPL-2\.1$", runtime, re.M) is not None,
            "%s: the runtime's part lacks the mingw-w64 project's ZPL" % where)
    gcc = parts.get(notices.GCC, "")
    for phrase in ("GCC is Copyright", " - libgcc (", " - libstdc++-v3") + EXCEPTION:
        c.check(flat(phrase) in flat(gcc), "%s: libstdc++/libgcc lack %r" % (where, phrase[:50]))
    blocks = re.split(r"\n[ \t]*\n", GCC_COPYRIGHT.read_text(encoding="utf-8"))
    for opening in GCC_OWN:
        found = [b.strip("\n") for b in blocks if b.lstrip("\n").startswith(opening)]
        c.check(found != [] and "\n%s\n" % found[0] in "\n%s\n" % gcc,
                "%s: libstdc++/libgcc lack the paragraph %r of %s as written"
                % (where, opening, GCC_COPYRIGHT))


def gcc_demangler(text: str) -> bool | None:
    """Whether the libstdc++/libgcc part holds libiberty's license of the
    demangler: all of its phrases (True), none (False), or some (None)."""
    gcc = flat(sections(text).get(notices.GCC, ""))
    held = [flat(phrase) in gcc for phrase in LIBIBERTY] + [DEMANGLER in gcc]
    return all(held) if all(held) or not any(held) else None


def linked_packages(link_map: str) -> list[str]:
    """The packages that dpkg names for the toolchain's files in the link map,
    each as the notices list it: "  PACKAGE VERSION"."""
    paths = sorted({os.path.realpath(m.group(1)) for m in re.finditer(
        r"^(/\S+?\.(?:a|o|obj))(?:\(|$)", link_map.replace("LOAD ", ""), re.M)})
    done = subprocess.run(["dpkg-query", "-S", *paths], capture_output=True, text=True)
    packages = sorted({line.split(":")[0].split(", ")[0] for line in done.stdout.splitlines()
                       if not line.startswith("diversion ")})
    return ["  %s %s" % (p, subprocess.run(["dpkg-query", "-W", "-f=${Version}", p],
                                            capture_output=True, text=True).stdout)
            for p in packages]


def check_packages(c: Checks, text: str, link_map: str, where: str) -> None:
    """The sentence on the sources is followed by one line per package of the
    link, with its installed version."""
    blocks = text.split("\n\n")
    at = [i for i, b in enumerate(blocks) if flat(b) == flat(notices.SOURCES)]
    listed = blocks[at[0] + 1].split("\n") if at and at[0] + 1 < len(blocks) else []
    expected = linked_packages(link_map)
    c.check(len(expected) >= 2 and listed == expected,
            "%s: the packages listed after the sentence on the sources are %r, not %r"
            % (where, listed, expected))


def shipped_form(c: Checks, data: bytes) -> str:
    c.check(data.startswith(b"\xef\xbb\xbf"), "%s has no byte order mark" % NAME)
    c.check(data.count(b"\n") == data.count(b"\r\n") and data.endswith(b"\r\n"),
            "%s has line ends other than CRLF" % NAME)
    return data[3:].decode("utf-8").replace("\r\n", "\n")


def made(link_map: str) -> str | notices.NoticeError:
    try:
        return notices.notices(link_map)
    except notices.NoticeError as e:
        return e


def member_line(archive: str, member: str) -> str:
    return "%s(%s)\n                              x.o (symbol)" % (archive, member)


def with_members(link_map: str, lines: list[str]) -> str:
    head = "Archive member included to satisfy reference by file (symbol)\n\n"
    return link_map.replace(head, head + "".join(line + "\n" for line in lines), 1)


def without_members(link_map: str, archive: str, members: set[str]) -> str:
    kept = []
    skip = False
    for line in link_map.splitlines():
        m = re.match(r"(.+?)\(([^()]+)\)", line)
        if m and m.group(1).endswith("/" + archive) and m.group(2) in members:
            skip = True
            continue
        if skip and line.startswith(" "):
            continue
        skip = False
        kept.append(line)
    return "\n".join(kept) + "\n"


def reordered(link_map: str) -> str:
    """The map with its archive members and its loaded files in reverse order."""
    lines = link_map.splitlines()
    entries: list[list[str]] = []
    start = lines.index("Archive member included to satisfy reference by file (symbol)") + 2
    end = start
    while end < len(lines) and lines[end]:
        if lines[end].startswith(" "):
            entries[-1].append(lines[end])
        else:
            entries.append([lines[end]])
        end += 1
    loads = [i for i, line in enumerate(lines) if line.startswith("LOAD /")]
    changed = lines[:start] + [line for e in reversed(entries) for line in e] + lines[end:]
    for i, j in zip(loads, reversed(loads)):
        changed[i] = lines[j]
    return "\n".join(changed) + "\n"


def toolchain_file(name: str) -> str:
    return subprocess.run(["x86_64-w64-mingw32-g++-posix", "-print-file-name=" + name],
                          capture_output=True, text=True, check=True).stdout.strip()


def check_following_the_link(c: Checks, link_map: str, out: Path) -> None:
    base = made(link_map)
    if not c.check(isinstance(base, str), "the build's map: %s" % base):
        return
    c.check(made(link_map) == base, "two runs on the same map differ")
    c.check(made(reordered(link_map)) == base, "the notices depend on the order of the link")
    mingwex = toolchain_file("libmingwex.a")
    runtime = lambda text: sections(text).get(notices.RUNTIME, "")  # noqa: E731

    # Sources under licenses of their own, added to the link.
    added = made(with_members(link_map, [member_line(mingwex, "lib64_libmingwex_a-getopt.o"),
                                         member_line(mingwex, "lib64_libmingwex_a-strtok_r.o")]))
    if c.check(isinstance(added, str), "getopt and strtok_r linked: %s" % added):
        part = runtime(added)
        c.check("License: BSD-2-clause-NetBSD and ISC" in part and
                "THIS SOFTWARE IS PROVIDED BY THE NETBSD FOUNDATION" in flat(part) and
                "THE AUTHOR DISCLAIMS ALL WARRANTIES" in flat(part),
                "getopt linked: no NetBSD and ISC licenses with their texts")
        c.check(re.search(r"^Copyright: 1988, 1993 The Regents of the University of California$"
                          r"\n {11}1998 Softweyr LLC$", part, re.M) is not None and
                "Neither the name of the University nor the names of its" in flat(part),
                "strtok_r linked: no copyright lines or BSD-3-clause text of its own")
        c.check(added.replace(part, "") == base.replace(runtime(base), ""),
                "getopt and strtok_r linked: parts other than the runtime's changed")

    # The gdtoa sources taken away: their license goes, the printf code's
    # (the last matching paragraph, not the first) stays.
    gdtoa = {"lib64_libmingwex_a-%s.o" % m for m in ("gdtoa", "dmisc", "gmisc", "misc")}
    fewer = made(without_members(link_map, "libmingwex.a", gdtoa))
    if c.check(isinstance(fewer, str), "the gdtoa members taken away: %s" % fewer):
        c.check("License: Lucent" in runtime(base) and "License: Lucent" not in runtime(fewer),
                "the gdtoa members taken away: Lucent's license stays")
        c.check("License: Keith-Marshall" in runtime(fewer),
                "the gdtoa members taken away: the printf code's license went with them")

    # What the notices cannot vouch for.
    stray = out / "stray.o"
    stray.write_bytes(b"")
    refused = [
        ("a library of another package", "LOAD " + subprocess.run(
            ["gcc", "-print-file-name=crt1.o"], capture_output=True, text=True,
            check=True).stdout.strip(), "libc6-dev"),
        ("a file of no package", "LOAD %s" % stray, str(stray)),
        ("a GCC library beside libstdc++ and libgcc",
         member_line(toolchain_file("libquadmath.a"), "quadmath_snprintf.o"), "libquadmath.a"),
        ("libstdc++'s to_chars with Ryu",
         member_line(toolchain_file("libstdc++.a"), "floating_to_chars.o"), "Ryu"),
        ("a member the archive lacks", member_line(mingwex, "no_such_member.o"),
         "no_such_member.o"),
    ]
    for what, line, named in refused:
        if line.startswith("LOAD "):
            changed = link_map + line + "\n"
        else:
            changed = with_members(link_map, [line])
        result = made(changed)
        c.check(isinstance(result, notices.NoticeError) and named in str(result),
                "%s: not refused naming %s, but %s" % (what, named,
                                                       str(result)[:200].replace("\n", " ")))

    check_demangler_following_the_link(c, link_map, base, out)

    pointer_only = notices.Dep5(
        "Files: *\nCopyright: 2020 Someone\nLicense: GPL-2+\n\nLicense: GPL-2+\n On Debian "
        "systems the full text is in `/usr/share/common-licenses/GPL-2'.\n", "fixture")
    try:
        pointer_only.render(pointer_only.paragraph_of("src/a.c"))
        c.fail("a license given only as a pointer to /usr/share/common-licenses is accepted")
    except notices.NoticeError as e:
        c.check("GPL-2+" in str(e), "the refusal of a pointer-only license: %s" % e)


def links_demangler(link_map: str) -> bool:
    return re.search(r"/libstdc\+\+\.a\(%s\)" % re.escape(DEMANGLER), link_map) is not None


def check_demangler_following_the_link(c: Checks, link_map: str, base: str, out: Path) -> None:
    """libiberty's license is there exactly when the link takes the demangler's
    member, and that member is known by the functions it defines."""
    libstdcxx = toolchain_file("libstdc++.a")
    linked = (base if links_demangler(link_map) else
              made(with_members(link_map, [member_line(libstdcxx, DEMANGLER)])))
    without = made(without_members(link_map, "libstdc++.a", {DEMANGLER}))
    if not (c.check(isinstance(linked, str), "the demangler linked: %s" % linked) and
            c.check(isinstance(without, str), "the demangler taken away: %s" % without)):
        return
    c.check(gcc_demangler(linked) is True,
            "the demangler linked: libstdc++/libgcc lack libiberty's license with its permission")
    c.check(gcc_demangler(without) is False,
            "the demangler taken away: libstdc++/libgcc keep (some of) libiberty's license")
    gcc_linked, gcc_without = sections(linked)[notices.GCC], sections(without)[notices.GCC]
    c.check(gcc_linked.startswith(gcc_without + "\n\n") and
            linked.replace(gcc_linked, "") == without.replace(gcc_without, ""),
            "the demangler taken away: more than libiberty's license changed")

    # An archive whose members changed: the demangler's code under another
    # member's name, and another member's code under the demangler's.
    members = notices.archive_members(libstdcxx)
    changed = out.resolve() / "changed"
    changed.mkdir(exist_ok=True)
    (changed / DEMANGLER).write_bytes(members["vterminate.o"])
    (changed / "demangle.o").write_bytes(members[DEMANGLER])
    archive = changed / "libstdc++.a"
    archive.unlink(missing_ok=True)
    ar = next(a for a in ("x86_64-w64-mingw32-ar", "ar") if shutil.which(a))
    subprocess.run([ar, "rc", str(archive), DEMANGLER, "demangle.o"], cwd=changed, check=True)
    for member, named in ((DEMANGLER, "__cxa_demangle"), ("demangle.o", "demangle.o")):
        try:
            notices.libiberty_members([notices.Linked(str(archive), member)])
            c.fail("libstdc++.a(%s) with another member's code is accepted" % member)
        except notices.NoticeError as e:
            c.check(named in str(e), "libstdc++.a(%s) with another member's code: %s"
                    % (member, e))


def main(argv: list[str] | None = None) -> int:
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--zip", type=Path, required=True, help="the release's ZIP")
    p.add_argument("--map", type=Path, required=True, help="the link map of the build's exe")
    p.add_argument("--out", type=Path, required=True, help="a scratch folder")
    a = p.parse_args(argv)
    a.out.mkdir(parents=True, exist_ok=True)
    c = Checks("notices_test")
    if not (c.check(a.zip.exists(), "no %s" % a.zip) and
            c.check(a.map.exists(), "no link map %s" % a.map)):
        return c.finish()
    with zipfile.ZipFile(a.zip) as z:
        if not c.check(NAME in z.namelist(), "the ZIP holds %r" % z.namelist()):
            return c.finish()
        data = z.read(NAME)

    # 1. What the release ships.
    shipped = shipped_form(c, data)
    check_contents(c, shipped, "the ZIP's " + NAME)
    link_map = a.map.read_text(encoding="utf-8", errors="replace")
    check_packages(c, shipped, link_map, "the ZIP's " + NAME)
    c.check(gcc_demangler(shipped) is links_demangler(link_map),
            "the ZIP's %s: libiberty's license of the demangler is %r, the link takes %s: %r"
            % (NAME, gcc_demangler(shipped), DEMANGLER, links_demangler(link_map)))

    # 2. What this build links.
    ours = made(link_map)
    if c.check(isinstance(ours, str), "the build's map: %s" % ours):
        c.check(release_files.shipped(ours.splitlines()) == data,
                "the ZIP's %s is not what this build's link map gives" % NAME)

    # 3. The notices follow the link.
    check_following_the_link(c, link_map, a.out)
    return c.finish()


if __name__ == "__main__":
    sys.exit(main())
