"""A running program of a build, its output, and what the checkers found in it."""

import re
import resource
import signal
import subprocess
import tempfile
from pathlib import Path

from harness import Failure

# The checkers only print what they find; most leave the exit code alone.
FINDING = re.compile(
    r"Validation (Error|Warning)|\[VALID_(ERROR|WARNING)"  # Vulkan's layer, OpenXR's layer
    r"|(ERROR|WARNING|FATAL): \w+Sanitizer|: runtime error: |^wine: Unhandled")
CHATTER = b"Core Validation output type"


class _Stream:
    """Output goes to a file, not a pipe: all that was written can be read, and nothing blocks."""

    def __init__(self, path, echo):
        self.writer = open(path, "ab")
        self._reader = open(path, "rb")
        self._echo = echo
        self._rest = b""
        self.lines = []

    def read(self, ended):
        """Takes in the lines that have come since the last call, and returns them."""
        fresh = self._reader.read()
        if self._echo and fresh:
            self._echo.buffer.write(fresh)
            self._echo.flush()
        *whole, self._rest = (self._rest + fresh).split(b"\n")
        if ended and self._rest:
            whole, self._rest = [*whole, self._rest], b""
        lines = [line.rstrip(b"\r").decode(errors="replace") for line in whole
                 if not line.startswith(CHATTER)]
        self.lines += lines
        return lines

    def close(self):
        self.writer.close()
        self._reader.close()


class Program:
    def __init__(self, command, environment, cwd=None, echo=(None, None), folder=None,
                 cores=False):
        """Starts `command`. A variable of None is unset; `echo` gets copies of the two streams.

        With a `folder`, the program runs in it and writes its two streams there, as `stdout.txt`
        and `stderr.txt`, which stay after it ends. With `cores` the kernel may also write the
        program's core when a signal ends it: a core_pattern that is a plain name puts it in that
        working folder.
        """
        with tempfile.TemporaryDirectory() as scratch:
            streams = folder or Path(scratch)
            self._out = _Stream(Path(streams, "stdout.txt"), echo[0])
            self._err = _Stream(Path(streams, "stderr.txt"), echo[1])
        self._lines = []

        def prepare():
            # A shell ignores Ctrl+C for its background jobs, and their children inherit that.
            signal.signal(signal.SIGINT, signal.SIG_DFL)
            if cores:
                hard = resource.getrlimit(resource.RLIMIT_CORE)[1]
                resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))

        self.process = subprocess.Popen(
            command, env={name: value for name, value in environment.items() if value is not None},
            cwd=folder or cwd, stdin=subprocess.DEVNULL, stdout=self._out.writer,
            stderr=self._err.writer, preexec_fn=prepare)

    @property
    def running(self):
        return self.process.poll() is None

    def read_output(self):
        if not self._out.writer.closed:
            ended = not self.running
            self._lines += self._out.read(ended) + self._err.read(ended)

    @property
    def lines(self):
        """Every line of both streams so far."""
        self.read_output()
        return self._lines

    @property
    def stdout(self):
        self.read_output()
        return "\n".join(self._out.lines)

    @property
    def stderr(self):
        self.read_output()
        return "\n".join(self._err.lines)

    @property
    def output(self):
        return "\n".join(self.lines)

    def findings(self):
        return [line for line in self.lines if FINDING.search(line)]

    def interrupt(self):
        """Presses Ctrl+C."""
        self.process.send_signal(signal.SIGINT)

    def wait(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program didn't end within {timeout} s") from None

    def close(self):
        """Kills the program if it still runs. Its output stays readable."""
        self.process.kill()
        self.process.wait()
        self.read_output()
        self._out.close()
        self._err.close()
