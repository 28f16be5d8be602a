"""Monado, an OpenXR runtime that we didn't write. `scripts/setup monado` builds it."""

import contextlib
import json
import socket
import struct
import tempfile
import time
from pathlib import Path

import numpy as np
from PIL import ImageGrab

from harness import BUILD, Failure, display
from harness.build import Build
from harness.geometry import Pose
from harness.program import Program

FOLDER = BUILD / "deps/monado"
HEAD = Pose.at(0, 1.6, 0)

# Its remote headset, as Headset's options. The compositor's window shows the eyes at this size.
OPTICS = {"eyes": (480, 540), "eye_distance": 0.063, "fov": ((-42.5, 42.5, 44.62, -44.62),) * 2}

# The remote driver's packet: a tag, the head, then the left and the right Index controller.
_HEAD = struct.Struct("<8s96x7f4x")
_CONTROLLER = struct.Struct("<7f44xf28xx?6x?x?5x")


class Monado:
    """The service, with its window on a display of its own. It runs in real time."""

    def __init__(self, timeout=120):
        self.timeout = timeout
        self._stack = contextlib.ExitStack()
        self._remote = None
        self.service = None

    def __enter__(self):
        with contextlib.ExitStack() as stack:
            # Not under the test's folder: a socket's path must be short.
            folder = Path(stack.enter_context(tempfile.TemporaryDirectory(prefix="monado")))
            width, height = OPTICS["eyes"]
            self._display = stack.enter_context(display.virtual(2 * width, height))
            self.environment = {"XDG_RUNTIME_DIR": str(folder), "XDG_CONFIG_HOME": str(folder),
                                "XR_RUNTIME_JSON": str(FOLDER / "monado.json")}
            self._configure(folder)
            self.service = Program([FOLDER / "monado-service"], {
                **Build("release").environment(), **self.environment, "DISPLAY": self._display,
                "XRT_NO_STDIN": "1", "XRT_COMPOSITOR_FORCE_XCB": "1",
                "XRT_COMPOSITOR_SCALE_PERCENTAGE": "50", "LP_NUM_THREADS": "2"})
            stack.callback(self.service.close)
            self.wait_until((folder / "monado_comp_ipc").exists, "Monado's socket")
            self._stack = stack.pop_all()
        return self

    def __exit__(self, *error):
        self._stack.close()

    def _configure(self, folder):
        with socket.create_server(("127.0.0.1", 0)) as free:
            self._address = free.getsockname()
        (folder / "monado").mkdir()
        (folder / "monado/config_v0.json").write_text(json.dumps({
            "active": "remote",
            "remote": {"version": 0, "port": self._address[1], "view_count": 2}}))

    def wait_until(self, condition, what):
        deadline = time.monotonic() + self.timeout
        while not (value := condition()):
            if not self.service.running or time.monotonic() > deadline:
                raise Failure("\n".join([f"waited in vain for {what}; Monado's last lines:",
                                         *self.service.lines[-10:]]))
            time.sleep(0.1)
        return value

    def hold(self, pose, trigger=False, stick_click=False):
        """Sets the right controller, and switches the left one off. Only once FOCUSED."""
        if not self._remote:
            self._remote = self._stack.enter_context(socket.create_connection(self._address))
        self._remote.sendall(
            _HEAD.pack(b"mndrmt3", *HEAD.orientation, *HEAD.position) +
            _CONTROLLER.pack(*HEAD.orientation, *HEAD.position, 0, False, False, False) +
            _CONTROLLER.pack(*pose.orientation, *pose.position, trigger, True, trigger,
                             stick_click))

    def capture(self, path=None):
        """The compositor's picture as rows of RGB, left eye beside right."""
        picture = ImageGrab.grab(xdisplay=self._display).convert("RGB")
        if path:
            picture.save(path)
        return np.asarray(picture)
