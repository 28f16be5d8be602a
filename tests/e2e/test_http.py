"""Runs the HTTP client's own suite against a gallery that misbehaves on request."""

import gzip
import zlib

import pytest

from gallery import ASSET_ORIGIN, faults
from gallery.authority import DOMAIN, HOST
from gallery.exchange import Answer


def echo(exchange):
    request = exchange.received
    content_types = ",".join(request.headers.get_all("Content-Type", []))
    words = f"{request.method} {request.headers['User-Agent']} {content_types} "
    exchange.send(Answer(body=words.encode() + request.body))


def short_of(*lengths):
    """Announces each of `lengths` as a Content-Length, sends three bytes and hangs up."""
    def respond(exchange):
        exchange.send_response_only(200)
        for length in lengths:
            exchange.send_header("Content-Length", length)
        exchange.end_headers()
        exchange.write([b"abc"])
        exchange.hang_up()
    return respond


def chunked_cut(exchange):
    """A chunk that announces more than comes before the server hangs up."""
    exchange.send_head(Answer(headers={"Transfer-Encoding": "chunked"}), False)
    exchange.write([b"%x\r\n" % 100_000, b"x" * 50_000])
    exchange.hang_up()


def compressed_cut(data, sent, announced):
    """Sends the first `sent` bytes of `data` in gzip, announcing `announced` of them, and hangs
    up; each is a fraction of the compressed length."""
    def respond(exchange):
        body = gzip.compress(data)
        exchange.send_head(Answer(headers={"Content-Encoding": "gzip",
                                           "Content-Length": str(int(len(body) * announced))}))
        exchange.write([body[:int(len(body) * sent)]])
        exchange.hang_up()
    return respond


def deflated(exchange):
    """As many zero bytes as the path's last part says, in bare deflate data, as some servers send
    "deflate"."""
    packer = zlib.compressobj(6, zlib.DEFLATED, -zlib.MAX_WBITS)
    size = int(exchange.received.path.rpartition("/")[2])
    exchange.send(Answer(body=packer.compress(bytes(size)) + packer.flush(),
                         headers={"Content-Encoding": "deflate"}))


def prepare(gallery):
    data = (bytes(range(251)) * 12_000)[:3_000_000]
    for name in ("plain", "chunked", "compressed", "cut", "stalled", "silent", "with blank"):
        gallery.add_file(f"data/{name}", data)
    gallery.add_file("small", b"small")
    gallery.add_file("empty", b"")
    gallery.add_file("secret", b"secret")
    gallery.expire("old")
    gallery.distrust(f"untrusted.{DOMAIN}")
    for path, responder in {
        "/files/data/chunked": faults.chunked,
        "/files/data/compressed": faults.compressed,
        "/files/data/redirected": faults.redirect(f"{ASSET_ORIGIN}/files/data/plain"),
        "/files/data/cut": faults.cut(after=1_000_000),
        "/files/data/stalled": faults.Stall(after=600_000),
        "/files/data/silent": faults.Stall(),
        "/redirect-to-http": faults.redirect(f"http://{HOST}/files/secret"),
        "/huge": faults.reply(headers={"Content-Length": str(300 << 20)}),
        "/endless-error": faults.endless(500),
        "/echo": echo,
        "/length/plus": short_of("+5"),
        "/length/huge": short_of(str(1 << 64)),
        "/length/two": short_of("5 5"),
        "/length/blank": short_of(" 5"),
        "/length/differing": short_of("3", "10"),
        "/length/differing-first": short_of("10", "3"),
        "/length/repeated": short_of("3", "3"),
        "/length/long": short_of("0" * 300 + "5"),
        "/length/empty": short_of(""),
        "/compressed-error": faults.reply(404, gzip.compress(b"not found"),
                                          {"Content-Encoding": "gzip"}),
        "/compressed-empty": faults.reply(headers={"Content-Encoding": "gzip"}),
        "/deflated/*": deflated,
        "/cut/chunked": chunked_cut,
        "/cut/compressed": compressed_cut(data, 0.5, 1),
        "/cut/compressed-stream": compressed_cut(data, 0.5, 0.5),
    }.items():
        gallery.route(path, responder)


@pytest.mark.threads
@pytest.mark.parametrize("closing", [False, True], ids=["kept-alive", "closing"])
def test_the_client(gtest, gallery, closing):
    if closing:
        gallery.route("*", faults.closing)  # under the routes of the faults
    prepare(gallery)
    gtest("http")
    assert not gallery.requests("/files/secret*")
