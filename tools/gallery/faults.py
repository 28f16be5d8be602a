"""Responders for Gallery.route: each is called with the Exchange, and answers in its own way."""

import gzip
import itertools
import threading
import time

from .exchange import Answer


def _usual(exchange):
    return exchange.gallery.answer(exchange.received)


def reply(status=200, body=b"", headers=None):
    return lambda exchange: exchange.send(Answer(status, body, headers))


def closing(exchange):
    """The usual answer, after which the connection ends, as a server that keeps none alive."""
    exchange.send(_usual(exchange))


def redirect(url):
    return reply(302, headers={"Location": url})


def cut(after):
    """Announces the whole file, sends `after` bytes of it and hangs up."""
    def respond(exchange):
        answer = _usual(exchange)
        exchange.send_head(answer)
        exchange.write(answer.pieces(end=after))
        exchange.hang_up()
    return respond


def slow(bytes_a_second):
    def respond(exchange):
        answer, pieces_a_second = _usual(exchange), 20
        exchange.send_head(answer)
        for piece in answer.pieces(size=max(1, bytes_a_second // pieces_a_second)):
            exchange.write([piece])
            time.sleep(1 / pieces_a_second)
    return respond


def _send_chunked(exchange, status, pieces):
    exchange.send_head(Answer(status, headers={"Transfer-Encoding": "chunked"}), False)
    chunks = itertools.chain(pieces, [b""])
    exchange.write(b"%x\r\n%b\r\n" % (len(chunk), chunk) for chunk in chunks)


def chunked(exchange):
    """The usual answer, without announcing its length."""
    answer = _usual(exchange)
    _send_chunked(exchange, answer.status, answer.pieces(size=50_000))


def endless(status):
    # Wine's client adds up the chunks' sizes in 32 bits and takes a sum of 0 for the end, so
    # chunks of 1 MiB would end the body after 4 GiB.
    return lambda exchange: _send_chunked(exchange, status, itertools.repeat(b"x" * 1_000_000))


def compressed(exchange):
    """The usual answer, in gzip for a client that offers to take it."""
    answer = _usual(exchange)
    if "gzip" in exchange.received.headers.get("Accept-Encoding", ""):
        body = gzip.compress(b"".join(answer.pieces()))
        answer = Answer(answer.status, body, {"Content-Encoding": "gzip"})
    exchange.send(answer)


class Stall:
    """Says nothing, or stops after `after` bytes of the body, until it is released.

    `reached` is set once a client is being kept waiting.
    """

    def __init__(self, after=None):
        self.reached = threading.Event()
        self._released = threading.Event()
        self._after = after

    def release(self):
        self._released.set()

    def __call__(self, exchange):
        answer = _usual(exchange)
        if self._after is not None:
            exchange.send_head(answer)
            exchange.write(answer.pieces(end=self._after))
        self.reached.set()
        if not exchange.hold(self._released):
            return
        if self._after is None:
            exchange.send_head(answer)
        exchange.write(answer.pieces(begin=self._after or 0))
