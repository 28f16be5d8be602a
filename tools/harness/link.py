"""The driver's end of the connection to the runtime library inside the viewer.

The two go in lock step: the runtime pauses when it is loaded and once in every turn of the viewer's
main loop, and reads commands until "go".
"""

import json
import select
import socket
import time

from harness import Failure


class Link:
    def __init__(self):
        self._listener = socket.create_server(("127.0.0.1", 0))
        self._connection = self._reader = None
        self._commands = []
        self.port = self._listener.getsockname()[1]
        self.events = []
        self.ended = False

    def send(self, *words):
        """Queues a command. It takes effect before the viewer next goes on."""
        self._commands.append(" ".join(str(word) for word in words) + "\n")

    def turn(self, program, timeout):
        """Lets the viewer run to its next pause and returns the status, or None if it ended."""
        if self._connection:
            return self._exchange(["go"], "pause", timeout)
        deadline = time.monotonic() + timeout
        while not select.select([self._listener], [], [], 0.05)[0]:
            if not program.running:
                self.ended = True
                return None
            if time.monotonic() > deadline:
                raise Failure(f"the viewer didn't load the runtime within {timeout} s")
        self._connection = self._listener.accept()[0]
        self._connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self._reader = self._connection.makefile("rb")
        return self._exchange(None, "pause", timeout)

    def ask(self, *words, timeout):
        """Sends a command that has an answer. Bytes that follow the answer come as "data"."""
        answer = self._connection and self._exchange(words, "answer", timeout)
        if not answer:
            raise Failure(f'the viewer is not there to answer "{words[0]}"')
        answer["data"] = self._reader.read(answer.get("bytes", 0))
        return answer

    def _exchange(self, words, awaited, timeout):
        self._connection.settimeout(timeout)
        try:
            if words:
                self.send(*words)
                commands, self._commands = self._commands, []
                self._connection.sendall("".join(commands).encode())
            while (line := self._reader.readline()).endswith(b"\n"):
                message = json.loads(line)
                if message["event"] == awaited:
                    return message
                self.events.append(message)
        except TimeoutError:
            raise Failure(f"a turn of the viewer's main loop took more than {timeout} s") from None
        except ConnectionError:
            pass
        self.ended = True
        return None

    def close(self):
        for each in (self._reader, self._connection, self._listener):
            if each:
                each.close()
