#!/usr/bin/env python3
"""Signing a release: with a throwaway CA and code-signing certificate made
here with openssl, scripts/make-release signs the exe and the MSI so that
`osslsigncode verify` with that CA accepts both; with a wrong password, a
certificate file that is not there, or one without its key (found out only
when signing, after the build), it ends with exit 1, a message that says so,
and no file in its output folder. The password is in no output and in
no file the command leaves.

    python3 tests/e2e/release/signing_test.py --out DIR
"""

from __future__ import annotations

import argparse
import os
import secrets
import shutil
import subprocess
import sys
import zipfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from release_checks import ROOT, Checks, project_version


def openssl(*args: str, cwd: Path) -> None:
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


def make_certificates(folder: Path, password: str) -> tuple[Path, Path]:
    """A CA, and a code-signing certificate it issued, with its key in a
    PKCS#12 file under the password. Returns (CA certificate, PKCS#12 file)."""
    folder.mkdir(parents=True)
    (folder / "leaf.ext").write_text("basicConstraints=CA:FALSE\n"
                                     "keyUsage=critical,digitalSignature\n"
                                     "extendedKeyUsage=codeSigning\n")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
            "ca.pem", "-days", "2", "-subj", "/CN=Gliederwerk Test CA", "-addext",
            "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
            cwd=folder)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "leaf.key", "-out", "leaf.csr",
            "-subj", "/CN=Gliederwerk Test Signing", cwd=folder)
    openssl("x509", "-req", "-in", "leaf.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "leaf.pem", "-days", "2", "-extfile", "leaf.ext",
            cwd=folder)
    (folder / "pass").write_text(password)
    openssl("pkcs12", "-export", "-inkey", "leaf.key", "-in", "leaf.pem", "-certfile", "ca.pem",
            "-out", "signing.pfx", "-passout", "file:pass", cwd=folder)
    # The certificate without its key: it opens with the password, but
    # signs nothing; the command finds out only when it signs, after the build.
    openssl("pkcs12", "-export", "-nokeys", "-in", "leaf.pem", "-out", "nokey.pfx",
            "-passout", "file:pass", cwd=folder)
    (folder / "pass").unlink()
    return folder / "ca.pem", folder / "signing.pfx"


def make_release(out: Path, build: Path, env: dict[str, str]) -> subprocess.CompletedProcess:
    return subprocess.run([str(ROOT / "scripts" / "make-release"), "--out", str(out),
                           "--build", str(build)], env={**os.environ, **env},
                          capture_output=True, timeout=900)


def files_holding(folder: Path, secret: bytes) -> list[Path]:
    return [p for p in folder.rglob("*") if p.is_file() and secret in p.read_bytes()]


def main(argv: list[str] | None = None) -> int:
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--out", type=Path, required=True)
    a = p.parse_args(argv)
    out = a.out.resolve()
    if out.exists():
        shutil.rmtree(out)
    c = Checks("signing_test")
    check = c.check

    # Words a shell or a careless script would split or expand.
    password = "Pw $HOME 'x' " + secrets.token_hex(8)
    ca, pfx = make_certificates(out / "certs", password)
    env_for = {"GLIEDERWERK_SIGN_PFX": str(pfx), "GLIEDERWERK_SIGN_PASSWORD": password}

    # The signed release and the refused ones, made side by side.
    refused = [
        ("wrong-password", {**env_for, "GLIEDERWERK_SIGN_PASSWORD": password + "x"},
         "the password does not open it"),
        ("missing-pfx", {**env_for, "GLIEDERWERK_SIGN_PFX": str(out / "certs" / "none.pfx")},
         "cannot be read"),
        ("no-key", {**env_for, "GLIEDERWERK_SIGN_PFX": str(out / "certs" / "nokey.pfx")},
         "signing Gliederwerk.exe failed")]
    with ThreadPoolExecutor(max_workers=1 + len(refused)) as pool:
        signed_run = pool.submit(make_release, out / "dist", out / "build", env_for)
        refused_runs = [pool.submit(make_release, out / ("dist-" + name), out / ("build-" + name),
                                    env) for name, env, _ in refused]
        signed = signed_run.result()
        refused_done = [run.result() for run in refused_runs]
    output = signed.stdout + signed.stderr
    check(signed.returncode == 0, "signed release failed (%d): %s"
          % (signed.returncode, output.decode(errors="replace")))
    check(password.encode() not in output, "the password is in the output")
    check(files_holding(out / "build", password.encode()) == [],
          "the password is in %r" % files_holding(out / "build", password.encode()))
    version = project_version()
    msi = out / "dist" / ("Gliederwerk-%s-x64.msi" % version)
    archive = out / "dist" / ("Gliederwerk-%s-win64.zip" % version)
    if signed.returncode == 0:
        exes = ("Gliederwerk.exe", "Gliederwerk-Pruefung.exe")
        with zipfile.ZipFile(archive) as z:
            for name in exes:
                (out / name).write_bytes(z.read(name))
        for path in [out / name for name in exes] + [msi]:
            done = subprocess.run(["osslsigncode", "verify", "-CAfile", str(ca), "-in", str(path)],
                                  capture_output=True, text=True)
            check(done.returncode == 0 and "Signature verification: ok" in done.stdout,
                  "%s is not signed by the test CA: %s" % (path.name, done.stdout + done.stderr))
        sums = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=out / "dist",
                              capture_output=True, text=True)
        check(sums.returncode == 0, "SHA256SUMS: %s" % sums.stdout)

    # Refused: a wrong password; a certificate file that is not there.
    for (name, env, message), done in zip(refused, refused_done):
        dist = out / ("dist-" + name)
        text = (done.stdout + done.stderr).decode(errors="replace")
        check(done.returncode == 1, "%s: exit code %d" % (name, done.returncode))
        check(message in text, "%s: no clear message: %s" % (name, text))
        check(password not in text, "%s: the password is in the output" % name)
        left = sorted(p.name for p in dist.rglob("*")) if dist.exists() else []
        check(left == [], "%s: files in the output folder: %r" % (name, left))
        build = out / ("build-" + name)
        if build.exists():
            check(files_holding(build, password.encode()) == [],
                  "%s: the password is in a file the command left" % name)
    return c.finish()


if __name__ == "__main__":
    sys.exit(main())
