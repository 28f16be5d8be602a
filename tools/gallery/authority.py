"""The gallery's names, and certificates for them from an authority that is made at run time."""

import fcntl
import hashlib
import re
import ssl
import struct
import subprocess
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def _default_setting(name):
    return re.search(rf'set\({name} "([^"]+)"', (ROOT / "CMakeLists.txt").read_text())[1]


ORIGIN = _default_setting("MERIDEL_GALLERY_ORIGIN")
DOMAIN = _default_setting("MERIDEL_GALLERY_DOMAIN")
HOST = ORIGIN.removeprefix("https://")
#: A second name of the same server: a scene's files may lie on any host.
ASSET_ORIGIN = f"https://assets.{DOMAIN}"

_VALID_DAYS = 365
_SECONDS_A_DAY = 24 * 60 * 60


def _make_certificate(certificate, key, subject, *options):
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-noenc", "-days", str(_VALID_DAYS),
         "-subj", f"/CN={subject}", "-keyout", key, "-out", certificate, *options],
        check=True, capture_output=True)


class Authority:
    """Signs one certificate for the gallery's names and then throws its key away.

    Both are kept in the build folder and shared by all galleries, since a Wine prefix has one list
    of trusted authorities for all its programs.
    """

    def __init__(self, name="trusted"):
        self._folder = ROOT / "build" / "gallery" / "authorities" / f"{name}-{HOST}"
        self.certificate = self._folder / "authority.pem"
        self._server_certificate = self._folder / "server.pem"
        self._server_key = self._folder / "server.key"
        self._folder.mkdir(parents=True, exist_ok=True, mode=0o700)
        with open(self._folder / "lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if not self._is_fresh():
                self._create(name)

    def server_context(self):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self._server_certificate, self._server_key)
        return context

    def wine_command(self):
        """The Windows command line that makes the user trust the authority."""
        encoded = ssl.PEM_cert_to_DER_cert(self.certificate.read_text())
        thumbprint = hashlib.sha1(encoded).hexdigest().upper()
        certificate_property, x509_encoding = 32, 1
        blob = struct.pack("<III", certificate_property, x509_encoding, len(encoded)) + encoded
        key = rf"HKCU\Software\Microsoft\SystemCertificates\Root\Certificates\{thumbprint}"
        return ["reg", "add", key, "/v", "Blob", "/t", "REG_BINARY", "/d", blob.hex(), "/f"]

    def _is_fresh(self):
        if not self._server_certificate.exists():
            return False
        age = time.time() - self._server_certificate.stat().st_mtime
        return 0 <= age < _VALID_DAYS / 2 * _SECONDS_A_DAY

    def _create(self, name):
        with tempfile.NamedTemporaryFile(dir=self._folder) as key:
            _make_certificate(self.certificate, key.name, f"Meridel VR test authority ({name})",
                              "-addext", "keyUsage=critical,keyCertSign")
            _make_certificate(self._server_certificate, self._server_key, HOST,
                              "-CA", self.certificate, "-CAkey", key.name,
                              "-addext", "basicConstraints=critical,CA:FALSE",
                              "-addext", "extendedKeyUsage=serverAuth",
                              "-addext", f"subjectAltName=DNS:{HOST},DNS:*.{DOMAIN}")
