"""A private X display."""

import contextlib
import os
import subprocess

from harness import Failure


@contextlib.contextmanager
def virtual(width=640, height=480, options=()):
    """Runs Xvfb and yields the value for DISPLAY."""
    reader, writer = os.pipe()
    command = ["Xvfb", "-displayfd", str(writer), "-screen", "0", f"{width}x{height}x24",
               "-nolisten", "tcp", "-noreset", *options]
    with subprocess.Popen(command, pass_fds=[writer], stdout=subprocess.DEVNULL) as server:
        try:
            os.close(writer)
            with open(reader) as pipe:
                number = pipe.readline().strip()
            if not number:
                raise Failure("Xvfb didn't start")
            yield ":" + number
        finally:
            server.terminate()
