"""What the release's tests share: the tree they test, its one version, and
the checks of a test with its closing line."""

from __future__ import annotations

import re
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]


def project_version() -> str:
    """The version of project(Gliederwerk VERSION ...) in CMakeLists.txt."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"^project\(Gliederwerk VERSION ([0-9.]+) ", text, re.M).group(1)


class Checks:
    """The failed checks of one test, each printed when it fails."""

    def __init__(self, name: str) -> None:
        self.name = name
        self.failures: list[str] = []

    def check(self, condition: bool, message: str) -> bool:
        if not condition:
            self.failures.append(message)
            print("FAILED: " + message)
        return condition

    def fail(self, message: str) -> None:
        self.check(False, message)

    def finish(self) -> int:
        """Prints the test's closing line; its exit code."""
        print("%s: %s" % (self.name, "FAILED" if self.failures else "passed"))
        return 1 if self.failures else 0
