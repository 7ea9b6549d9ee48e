#!/usr/bin/env python3
"""LIESMICH.txt, the German guide as the release ships it, and the links of
the guides it is made beside.

1. The converter (packaging/release_files.py plain_text): a table of small
   guides and the plain text each gives, and the marks it refuses.
2. The guide as Notepad shows its plain text: headings underlined, no
   line wider than Notepad's window outside code blocks and headings, no
   line that ends early where a link was taken out.
3. The links of README.md and docs/*.md: every link to a file of the tree
   names one that is there, and every link to a heading names a heading of
   that file, as GitHub makes a heading's anchor.
4. With --zip: the release's LIESMICH.txt is UTF-8 with a byte order mark and
   CRLF line ends, holds none of the marks a Notepad reader trips over
   (backticks, asterisks, link syntax, heading hashes), and is byte for byte
   what the converter makes of docs/LIESMICH.md: the one German guide.

    python3 tests/e2e/release/liesmich_test.py [--zip RELEASE.zip]
"""

from __future__ import annotations

import argparse
import re
import sys
import unicodedata
import zipfile
from pathlib import Path

from release_checks import ROOT, Checks

sys.path.insert(0, str(ROOT / "packaging"))
import release_files  # noqa: E402  (the converter under test)

NAME = "LIESMICH.txt"
GUIDE = ROOT / "docs" / "LIESMICH.md"
GUIDES = [ROOT / "README.md"] + sorted((ROOT / "docs").glob("*.md"))

# (Markdown, the plain text's lines). Names differ from their neighbours'
# and marks sit where a careless converter would keep or drop the wrong
# thing.
CASES = [
    ("# Gliederwerk\n\nText.", ["Gliederwerk", "===========", "", "Text."]),
    ("Vorher.\n\n## Für die IT\n\nNachher.",
     ["Vorher.", "", "", "Für die IT", "----------", "", "Nachher."]),
    ("### Wie heißt das neue Produktdokument?\nAntwort.",
     ["Wie heißt das neue Produktdokument?", "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~", "Antwort."]),
    ("Vorher.\n\n## Für die IT ##\n\n### „Gliederwerk läuft bereits!“ ###\n#### Tief",
     ["Vorher.", "", "", "Für die IT", "----------", "",
      "„Gliederwerk läuft bereits!“", "~~~~~~~~~~~~~~~~~~~~~~~~~~~~", "Tief"]),
    ("## `Gliederwerk.CATScript` ändern", ["Gliederwerk.CATScript ändern",
                                          "----------------------------"]),
    ("Die Zeile `GLIEDERWERK_EXE` und **nur** sie.", ["Die Zeile GLIEDERWERK_EXE und nur sie."]),
    ("Siehe „[Eine lange Umwandlung anhalten](#eine-lange-umwandlung-anhalten)“.",
     ["Siehe „Eine lange Umwandlung anhalten“."]),
    ("[Intune](https://learn.example/intune) und mehr.",
     ["Intune (https://learn.example/intune) und mehr."]),
    ("Kein \\<CATPart\\>, aber `<Version>` und C:\\Program Files\\Gliederwerk.",
     ["Kein <CATPart>, aber <Version> und C:\\Program Files\\Gliederwerk."]),
    ("Vorher:\n\n```\nmsiexec /i Gliederwerk-<Version>-x64.msi /l*v `x` **y**\n```\n\nNachher.",
     ["Vorher:", "", "  msiexec /i Gliederwerk-<Version>-x64.msi /l*v `x` **y**", "", "Nachher."]),
    ("1. Schritt:\n\n   ```\n   Const GLIEDERWERK_EXE = \"C:\\x\"\n   ```\n2. Weiter.",
     ["1. Schritt:", "", "     Const GLIEDERWERK_EXE = \"C:\\x\"", "2. Weiter."]),
    ("- Punkt\n  weiter eingerückt\n<!-- für den Bearbeiter -->\n- zweiter",
     ["- Punkt weiter eingerückt", "- zweiter"]),
    # A line broken before a long link is filled again once the link's target
    # is gone; a list item keeps its mark and its indentation, a code span
    # its blanks.
    ("Manche Arbeitsplätze starten keine Programme aus den eigenen Ordnern (siehe\n"
     "„[Die ZIP-Datei unter AppLocker oder WDAC](#die-zip-datei-unter-applocker-oder-wdac)“).\n"
     "Danach.",
     ["Manche Arbeitsplätze starten keine Programme aus den eigenen Ordnern (siehe „Die",
      "ZIP-Datei unter AppLocker oder WDAC“). Danach."]),
    ("10. Wählen Sie den Ordner, in den das Installationsprogramm installiert hat,\n"
     "    also `C:\\Program Files\\Gliederwerk`, und\n    dann „OK“.",
     ["10. Wählen Sie den Ordner, in den das Installationsprogramm installiert hat,",
      "    also C:\\Program Files\\Gliederwerk, und dann „OK“."]),
    ("Die Prüfung liegt im Installationsordner, also unter `C:\\Program Files\\Gliederwerk`, "
     "neben Gliederwerk.exe.",
     ["Die Prüfung liegt im Installationsordner, also unter",
      "C:\\Program Files\\Gliederwerk, neben Gliederwerk.exe."]),
    ("Ein ``Code mit ` darin`` bleibt.", ["Ein Code mit ` darin bleibt."]),
]
REFUSED = [
    ("| Wert | Bedeutung |\n|---|---|", "table"),
    ("- Die Werte:\n\n  | Wert | Bedeutung |\n  |---|---|", "table"),
    ("Siehe [die Entwickler](DEVELOPING.md).", "DEVELOPING.md"),
    ("Ein *betontes* Wort.", "'*'"),
    ("Ein `offener Code.", "'`'"),
    ("```\nohne Ende", "does not end"),
]
# What a Notepad reader would trip over in the shipped text; a command line
# keeps its own asterisk (msiexec's /l*v), so "*" counts only doubled or
# around a word.
MARKS = {"backtick": re.compile(r"`"), "asterisks": re.compile(r"\*\*|\*\w+\*"),
         "link syntax": re.compile(r"\]\(|\[[^\]]*\]\("), "heading hashes": re.compile(r"^#", re.M)}


def check_converter(c: Checks) -> None:
    for markdown, wanted in CASES:
        try:
            got = release_files.plain_text(markdown)
        except release_files.MarkdownError as e:
            got = ["refused: %s" % e]
        c.check(got == wanted, "plain_text(%r) gives %r, not %r" % (markdown, got, wanted))
    for markdown, named in REFUSED:
        try:
            got = release_files.plain_text(markdown)
            c.fail("plain_text(%r) gives %r instead of refusing it" % (markdown, got))
        except release_files.MarkdownError as e:
            c.check(named in str(e), "plain_text(%r) refuses with %r, which does not name %r"
                    % (markdown, str(e), named))
    shipped = release_files.shipped(release_files.plain_text("# Ä\n\nText.  \n\n\n"))
    c.check(shipped == "\ufeffÄ\r\n=\r\n\r\nText.\r\n".encode("utf-8"),
            "the shipped form of a small guide: %r" % shipped)


# Notepad's view of the text: a line it shows without scrolling, a new list
# item, and an underline of a heading.
NOTEPAD_WIDTH = 80
NEW_ITEM = re.compile(r"^ *(?:[-*+]|\d+\.) ")
UNDERLINE = re.compile(r"^(=+|-+|~+)$")


def check_notepad(c: Checks) -> None:
    """LIESMICH.txt as Notepad shows it: every heading of the first three
    levels underlined; outside code blocks and headings no line longer than
    NOTEPAD_WIDTH, and no line that ends while the next line's first word
    would still fit on it (what a line break left where a link's target was
    taken out looks like). Code blocks and code spans are read from the
    guide's source, not from the converter."""
    source = GUIDE.read_text(encoding="utf-8")
    fenced = set()
    spans = set()
    titles = []
    in_fence = False
    for line in source.splitlines():
        if line.lstrip().startswith("```"):
            in_fence = not in_fence
        elif in_fence:
            fenced.add(line.strip())
        else:
            spans.update(span for _, span in re.findall(r"(`+)(.+?)\1", line) if " " in span)
            third = re.match(r"^### +(.*?)(?: +#+)? *$", line)
            if third:
                titles.append(release_files.plain_inline(third.group(1), 0)
                              .replace(release_files.KEPT_BLANK, " "))
    text = release_files.plain_text(source)
    for title in titles:
        at = [i for i, line in enumerate(text[:-1]) if line == title]
        c.check(any(text[i + 1] == "~" * len(title) for i in at),
                "the heading %r is not underlined with ~ in %s" % (title, NAME))
    heading = set()
    for i in range(1, len(text)):
        if UNDERLINE.match(text[i]) and len(text[i]) == len(text[i - 1]):
            heading.update((i - 1, i))

    def prose(i: int) -> bool:
        line = text[i]
        return bool(line.strip()) and i not in heading and not (
            line.startswith("  ") and line.strip() in fenced)

    def first_word(line: str) -> str:
        word = line.split()[0]
        for span in spans:
            if line.lstrip().startswith(span):
                word = line.lstrip()[len(span):].split(" ")[0]
                return span + word
        return word

    for i, line in enumerate(text):
        if not prose(i):
            continue
        c.check(len(line) <= NOTEPAD_WIDTH, "%s line %d has %d characters: %r"
                % (NAME, i + 1, len(line), line))
        if i + 1 < len(text) and prose(i + 1) and not NEW_ITEM.match(text[i + 1]):
            word = first_word(text[i + 1])
            c.check(len(line) + 1 + len(word) > NOTEPAD_WIDTH,
                    "%s line %d ends early: %r would still fit after %r"
                    % (NAME, i + 1, word, line))


def anchor(heading: str) -> str:
    """A heading's anchor as GitHub makes it: the rendered text in lower
    case, without punctuation but hyphens and underscores, blanks as
    hyphens."""
    text = re.sub(r"`([^`]*)`", r"\1", heading)
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text).replace("**", "")
    kept = "".join(ch for ch in text.lower()
                   if ch in " -_" or unicodedata.category(ch)[0] in "LN")
    return kept.replace(" ", "-")


def anchors(path: Path) -> set[str]:
    seen: dict[str, int] = {}
    out = set()
    fenced = False
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.lstrip().startswith("```"):
            fenced = not fenced
        heading = re.match(r"^#{1,6} +(.*?) *$", line)
        if heading and not fenced:
            base = anchor(heading.group(1))
            n = seen.get(base, 0)
            seen[base] = n + 1
            out.add(base if n == 0 else "%s-%d" % (base, n))
    return out


def check_links(c: Checks) -> None:
    c.check(GUIDE in GUIDES, "no %s" % GUIDE)
    for path in GUIDES:
        text = re.sub(r"(?ms)^ *```.*?^ *```", "", path.read_text(encoding="utf-8"))
        text = re.sub(r"`[^`\n]*`", "", text)
        for target in re.findall(r"\]\(([^)\s]+)\)", text):
            if re.match(r"[a-z]+:", target):
                continue
            file, _, name = target.partition("#")
            linked = (path.parent / file).resolve() if file else path
            where = "%s links to %s" % (path.relative_to(ROOT), target)
            if not c.check(linked.exists(), where + ", which is not there"):
                continue
            if name and linked.suffix == ".md":
                c.check(name in anchors(linked), where + ", a heading %s lacks" % linked.name)


def check_shipped(c: Checks, release_zip: Path) -> None:
    with zipfile.ZipFile(release_zip) as z:
        if not c.check(NAME in z.namelist(), "the ZIP holds %r" % z.namelist()):
            return
        data = z.read(NAME)
    c.check(data.startswith(b"\xef\xbb\xbf"), "%s has no byte order mark" % NAME)
    c.check(data.count(b"\n") == data.count(b"\r\n") and data.endswith(b"\r\n"),
            "%s has line ends other than CRLF" % NAME)
    text = data[3:].decode("utf-8").replace("\r\n", "\n")
    for what, mark in MARKS.items():
        found = [line for line in text.splitlines() if mark.search(line)]
        c.check(found == [], "%s holds %s: %r" % (NAME, what, found[:3]))
    c.check(text.startswith("Gliederwerk\n===========\n"), "%s does not begin with its title: %r"
            % (NAME, text[:40]))
    made = release_files.shipped(release_files.plain_text(GUIDE.read_text(encoding="utf-8")))
    c.check(data == made, "the ZIP's %s is not what %s gives (%d bytes, %d made)"
            % (NAME, GUIDE.relative_to(ROOT), len(data), len(made)))


def main(argv: list[str] | None = None) -> int:
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--zip", type=Path, help="the release's ZIP")
    a = p.parse_args(argv)
    c = Checks("liesmich_test")
    check_converter(c)
    check_notepad(c)
    check_links(c)
    if a.zip is not None and c.check(a.zip.exists(), "no %s" % a.zip):
        check_shipped(c, a.zip)
    return c.finish()


if __name__ == "__main__":
    sys.exit(main())
