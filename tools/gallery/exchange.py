"""One client connection: the proxy's tunnel, then HTTP over TLS inside it."""

import contextlib
import http.server
import re
import select
import socket
import ssl
from dataclasses import dataclass
from email.message import Message
from pathlib import Path
from urllib.parse import parse_qsl, unquote

_PIECE = 1 << 20
_HOLD_POLL_SECONDS = 0.02


@dataclass
class Request:
    method: str
    host: str
    target: str  # the path and the query, as they were sent
    headers: Message
    body: bytes
    tunnel: str | None  # the host that the proxy was asked for; None without a proxy

    @property
    def path(self):
        """Decoded, "%2F" included, and without the query."""
        return unquote(self.target.partition("?")[0])

    @property
    def query(self):
        return dict(parse_qsl(self.target.partition("?")[2]))


@dataclass
class Answer:
    status: int = 200
    body: bytes | Path = b""
    headers: dict | None = None

    @property
    def length(self):
        return self.body.stat().st_size if isinstance(self.body, Path) else len(self.body)

    def pieces(self, begin=0, end=None, size=_PIECE):
        end = self.length if end is None else end
        if isinstance(self.body, bytes):
            yield from (self.body[at:min(at + size, end)] for at in range(begin, end, size))
            return
        with open(self.body, "rb") as file:
            file.seek(begin)
            yield from (file.read(min(size, end - at)) for at in range(begin, end, size))


class Exchange(http.server.BaseHTTPRequestHandler):
    """What a responder (see faults.py) answers through. `received` is the current Request."""

    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True
    tunnel_host = None  # the host named by the proxy's CONNECT

    @property
    def gallery(self):
        return self.server.gallery

    def send(self, answer):
        self.send_head(answer)
        self.write(answer.pieces())

    def send_head(self, answer, announce_length=True):
        self.send_response_only(answer.status)
        length = {"Content-Length": str(answer.length)} if announce_length else {}
        closing = {"Connection": "close"} if self.close_connection else {}
        for name, value in (length | closing | (answer.headers or {})).items():
            self.send_header(name, value)
        self.end_headers()

    def write(self, pieces):
        for piece in pieces:
            self.wfile.write(piece)

    def hold(self, released):
        """Sends nothing until the event is set (True), or the client or the gallery has gone."""
        while not released.wait(_HOLD_POLL_SECONDS):
            if self.gallery.closed or select.select([self.connection], [], [], 0)[0]:
                return False
        return True

    def hang_up(self):
        """Ends the connection as a server that has said all it meant to."""
        self.connection.setblocking(False)
        with contextlib.suppress(ssl.SSLError):
            self.connection.unwrap()

    def do_CONNECT(self):
        host = self.path.rpartition(":")[0]
        self.send_response_only(200)
        self.end_headers()
        self._start_tls(self.gallery.tls_context(host))
        self.close_connection = False
        self.tunnel_host = host

    def _start_tls(self, context):
        super().finish()
        self.request = context.wrap_socket(self.connection, server_side=True)
        self.setup()

    def do_GET(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        # Through a proxy, Wine repeats the origin in front of the path.
        target = re.sub(r"^https?://[^/]*", "", self.path)
        self.received = Request(self.command, self.headers.get("Host"), target, self.headers, body,
                                self.tunnel_host)
        # As HTTP/1.1 servers do, the gallery keeps the connection for the client's next request.
        self.close_connection = self.close_connection or self.gallery.closes_after(self.received)
        # Wine sends a request through any tunnel that it holds to the proxy, whatever its host.
        # The gallery is that host too, but the certificate of one that it distrusts was never
        # shown; and the tunnel isn't kept for more.
        host = (self.received.host or "").rpartition(":")[0] or self.received.host
        if self.tunnel_host not in (None, host):
            self.close_connection = True
            if self.gallery.distrusts(host):
                return self.hang_up()
        self.gallery.respond(self)

    do_POST = do_GET

    def handle(self):
        # Clients cancel, quit and refuse certificates: none of that is the gallery's failure.
        with contextlib.suppress(ConnectionError, ssl.SSLError):
            if self.server.direct:
                self._start_tls(self.gallery.direct_tls_context())
            super().handle()

    def finish(self):
        super().finish()
        with contextlib.suppress(OSError):
            self.connection.shutdown(socket.SHUT_WR)
        self.connection.close()

    def log_message(self, *_):
        pass
