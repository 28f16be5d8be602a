"""The gallery's web service."""

import errno
import fnmatch
import json
import random
import socketserver
import threading
from pathlib import Path, PurePosixPath

from .authority import ASSET_ORIGIN, HOST, ORIGIN, Authority
from .exchange import Answer, Exchange, Request
from .folder import GalleryFolder

_NOT_FOUND = Answer(404, b"not found")
_TOKEN_KEY = "md_access"
_REFUSING_PORT = 1
_SHUTDOWN_POLL_SECONDS = 0.02
_HTTPS_PORT = 443  # that of an address that names none
_LOOPBACK_TRIES = 100
_HOSTS = Path("/etc/hosts")


def _proxy_environment(port):
    # libcurl reads the first, Wine's WinHTTP the second.
    proxy = f"http://127.0.0.1:{port}"
    return {"https_proxy": proxy, "http_proxy": proxy, "no_proxy": "", "NO_PROXY": ""}


def offline_environment():
    """For a viewer without a gallery: every request fails at once, and none leaves loopback."""
    return _proxy_environment(_REFUSING_PORT)


class _Listener(socketserver.ThreadingTCPServer):
    daemon_threads = True
    request_queue_size = 64
    direct = False  # HTTPS from the start, not a proxy

    def process_request(self, request, client_address):
        self.gallery._count_connection(+1)  # before its thread starts, so that none goes unseen
        super().process_request(request, client_address)

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.gallery._count_connection(-1)


class Gallery(GalleryFolder):
    """Serves a folder, as it is at each request, from construction until close.

    A viewer started with `environment` added to its own uses this gallery and no other. Under
    Wine, the prefix must trust the Authority, as the harness's does.
    """

    def __init__(self, folder):
        super().__init__(folder)
        self.authority = Authority()
        self.closed = False
        self._requests = []
        self._connections = 0
        self._routes = []
        self._expired = {}  # token: the last request that it was refused for
        self._changed = threading.Condition()
        self._trusted_context = self.authority.server_context()
        self._untrusted_contexts = {}

        self._listeners = []
        proxy = self._serve(("127.0.0.1", 0))
        self.environment = _proxy_environment(proxy.server_address[1]) | {
            "SSL_CERT_FILE": str(self.authority.certificate)}
        self.resolver = []

    def serve_directly(self):
        """Also answers at port 443 of a loopback address of its own, as the real hosts would.

        Returns the variables that take every proxy away. `resolver` is then the command to put in
        front of a program's, so that it finds the gallery's hosts at that address. Taking the
        port and the program's own view of the hosts file needs root: else PermissionError.
        """
        self._direct_context = self.authority.server_context()
        self._direct_context.sni_callback = self._choose_certificate
        for _ in range(_LOOPBACK_TRIES):
            address = ".".join(str(random.randint(1, 254)) for _ in range(3))
            try:
                direct = self._serve((f"127.{address}", _HTTPS_PORT), direct=True)
                break
            except PermissionError:
                raise PermissionError("port 443 is only for root") from None
            except OSError as error:
                if error.errno != errno.EADDRINUSE:
                    raise
        else:
            raise OSError(f"no loopback address has port {_HTTPS_PORT} free")
        hosts = self.folder.with_name(f"{self.folder.name}-hosts")
        names = [HOST, ASSET_ORIGIN.removeprefix("https://")]
        hosts.write_text(f"{_HOSTS.read_text()}\n{direct.server_address[0]} {' '.join(names)}\n")
        self.resolver = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                         'mount --bind "$0" /etc/hosts && exec "$@"', str(hosts)]
        return dict.fromkeys(_proxy_environment(0))

    def close(self):
        self.closed = True
        for listener in self._listeners:
            listener.shutdown()
            listener.server_close()

    def _serve(self, address, direct=False):
        listener = _Listener(address, Exchange)
        listener.gallery = self
        listener.direct = direct
        self._listeners.append(listener)
        threading.Thread(target=listener.serve_forever, args=[_SHUTDOWN_POLL_SECONDS],
                         daemon=True).start()
        return listener

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    # What tests see

    def requests(self, pattern="*"):
        """The requests so far whose decoded path matches a shell pattern, in order of arrival."""
        with self._changed:
            return [each for each in self._requests if fnmatch.fnmatchcase(each.path, pattern)]

    def paths(self, pattern="*"):
        return [request.path for request in self.requests(pattern)]

    def connections(self):
        """How many connections clients hold open, to the proxy or directly."""
        with self._changed:
            return self._connections

    def wait_for_request(self, pattern, timeout=120) -> Request:
        """The first matching request. The viewer runs no frames meanwhile, unless it runs free."""
        with self._changed:
            if not self._changed.wait_for(lambda: self.requests(pattern), timeout):
                raise TimeoutError(f"no request for {pattern} among {self.paths()}")
            return self.requests(pattern)[0]

    # What tests change

    def route(self, pattern, responder):
        """Has a responder of faults.py answer the matching paths, or the gallery again for None.

        The latest route wins. Returns the responder.
        """
        self._routes.insert(0, (pattern, responder))
        return responder

    def expire(self, token):
        """Refuses addresses that carry this access token, until they are renewed."""
        self._expired[token] = None

    def distrust(self, host=HOST):
        """From now on, presents a certificate for `host` from an authority that nobody trusts."""
        self._untrusted_contexts[host] = Authority("stranger").server_context()

    # What an Exchange asks

    def tls_context(self, host):
        return self._untrusted_contexts.get(host, self._trusted_context)

    def direct_tls_context(self):
        """For connections without a proxy: it chooses the certificate by the host named."""
        return self._direct_context

    def _choose_certificate(self, connection, host, _):
        connection.context = self.tls_context(host)

    def closes_after(self, request):
        """Whether the connection ends after this request's answer: a responder may leave it in
        any state."""
        return self._responder(request) is not None

    def distrusts(self, host):
        return host in self._untrusted_contexts

    def respond(self, exchange):
        request = exchange.received
        with self._changed:
            self._requests.append(request)
            self._changed.notify_all()
        if responder := self._responder(request):
            responder(exchange)
        else:
            exchange.send(self.answer(request))

    def _count_connection(self, change):
        with self._changed:
            self._connections += change
            self._changed.notify_all()

    def _responder(self, request):
        return next((responder for pattern, responder in self._routes
                     if fnmatch.fnmatchcase(request.path, pattern)), None)

    def answer(self, request):
        """What a gallery in good order says."""
        if request.method == "POST":
            return self._renew(request) if request.path == "/api/asset-access/renew" else _NOT_FOUND
        if (token := request.query.get(_TOKEN_KEY)) in self._expired:
            self._expired[token] = request
            return Answer(401, b"expired", {"X-Asset-Lease": "expired"})
        if ".." in PurePosixPath(request.path).parts:
            return _NOT_FOUND

        match request.path.split("/")[1:]:
            case ["api", "lookfar-catalog"]:
                catalog = self._file("catalog.json")
                return Answer(body=b'{"splats":[]}') if catalog is _NOT_FOUND else catalog
            case ["api", "scene", scene_id]:
                document = self._file("scenes", f"{scene_id}.json")
                text = b"".join(document.pieces()).replace(b"{origin}", ORIGIN.encode())
                return Answer(document.status, text)
            case ["api", "scene-thumbnail", scene_id]:
                return self._file("thumbnails", scene_id)
            case ["files", *parts]:
                return self._file("files", *parts)
        return _NOT_FOUND

    def _file(self, *parts):
        path = self.folder.joinpath(*parts)
        return Answer(body=path) if path.is_file() else _NOT_FOUND

    def _renew(self, request):
        refused = self._expired.get(json.loads(request.body).get("mdAccess"))
        if refused is None:
            return Answer(403, b"unknown token")
        url = f"https://{refused.host}{refused.target.partition('?')[0]}?{_TOKEN_KEY}=renewed"
        return Answer(body=json.dumps({"url": url}).encode())
