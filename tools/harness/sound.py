"""A private PulseAudio server that plays into nothing, and a recording of what it plays."""

import os
import shutil
import socket
import subprocess
import tempfile
import time
import wave
from pathlib import Path

import numpy as np

from harness import Failure

RATE = 48000
TIMEOUT = 60

# With a server named, PulseAudio's clients neither look for another nor spawn one. Wine would go on
# to ALSA, which finds no card without its configuration.
NO_SOUND = {"PULSE_SERVER": "unix:/nonexistent", "ALSA_CONFIG_PATH": os.devnull}


def _wait_for(done, what):
    deadline = time.monotonic() + TIMEOUT
    while not done():
        if time.monotonic() > deadline:
            raise Failure(f"waited {TIMEOUT} s for {what}")
        time.sleep(0.01)


class Recording:
    """Everything that one sink plays from now on, as 16-bit stereo frames."""

    def __init__(self, path, sink, environment):
        self.path = path
        with open(path, "wb") as file:
            self._recorder = subprocess.Popen(
                ["parec", "--raw", "--format=s16le", f"--rate={RATE}", "--channels=2",
                 "--latency-msec=10", f"--device={sink}.monitor"],
                stdout=file, stderr=subprocess.DEVNULL, env=environment)

    def __len__(self):
        return self.path.stat().st_size // 4

    def samples(self, start=0):
        """The frames from `start` to the present."""
        count = 2 * (len(self) - start)
        return np.fromfile(self.path, "<i2", count, offset=4 * start).reshape(-1, 2)

    def wait(self, seconds):
        """Returns once that much more has been recorded."""
        end = len(self) + seconds * RATE
        _wait_for(lambda: len(self) >= end, "the recording")

    def save(self, file):
        """Writes it all to an open file as a WAV file, with what was still on its way."""
        self.wait(0.2)
        with wave.open(file, "wb") as out:
            out.setparams((2, 2, RATE, 0, "NONE", ""))
            out.writeframes(self.samples().tobytes())

    def close(self):
        self._recorder.kill()
        self._recorder.wait()


class SoundServer:
    """Reached by the programs that are given `environment`, and by nobody else."""

    def __init__(self):
        # A socket's path must be short.
        self._folder = Path(tempfile.mkdtemp(prefix="meridel-sound-", dir="/tmp"))
        self._socket = self._folder / "socket"
        self._server = None
        self._recordings = []
        self.environment = {"PULSE_SERVER": f"unix:{self._socket}",
                            "PULSE_COOKIE": str(self._folder / "cookie")}

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()
        shutil.rmtree(self._folder)

    def start(self):
        """Starts the server with one device, and returns that device's recording."""
        private = dict.fromkeys(("HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"), str(self._folder))
        # Wine's WASAPI plays on by its own clock, and drops what a server that stalls for a
        # quarter of a second hasn't taken: a crowded machine must not hold the server up. Where
        # real-time priority is refused, the server runs without.
        self._server = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--disable-shm=yes", "--realtime=yes", "--high-priority=yes", "--log-target=null",
             f"--load=module-native-protocol-unix socket={self._socket} auth-anonymous=1"],
            stderr=subprocess.DEVNULL, env=os.environ | self.environment | private)
        _wait_for(self._listens, "the sound server")
        recording = self.plug_in("speakers")
        # Or the recorder would be moved along with the default device.
        self._control("set-default-source", "speakers.monitor")
        return recording

    def plug_in(self, sink):
        """Adds a device, makes it the default, and returns its recording."""
        self._control("load-module", "module-null-sink", f"sink_name={sink}", "format=s16le",
                      f"rate={RATE}", "channels=2", "norewinds=1")
        self._control("set-default-sink", sink)
        recording = Recording(self._folder / f"{sink}.raw", sink, os.environ | self.environment)
        self._recordings.append(recording)
        recording.wait(0.01)
        return recording

    def stop(self):
        while self._recordings:
            self._recordings.pop().close()
        if self._server:
            self._server.kill()
            self._server.wait()
            self._server = None
            self._socket.unlink(missing_ok=True)

    def _control(self, *command):
        subprocess.run(["pactl", *command], env=os.environ | self.environment, check=True,
                       stdout=subprocess.DEVNULL)

    def _listens(self):
        if self._server.poll() is not None:
            raise Failure("the sound server didn't start")
        with socket.socket(socket.AF_UNIX) as probe:
            return probe.connect_ex(str(self._socket)) == 0
