"""The commands of scripts/sim. docs/testing.md describes them."""

import inspect
from pathlib import Path

from harness import Failure
from harness.geometry import Pose
from harness.headset import IMAGE_COUNTS, IMAGE_ORDERS, UNTRACKED, Headset, State
from harness.inputs import SIDES


def _numbers(kind):
    return lambda words: tuple(kind(word) for word in words)


# The lines that describe the headset, and so come first: Headset's options, and their readers.
OPTIONS = {
    "eyes": _numbers(int), "formats": _numbers(int), "rates": _numbers(float), "offer": tuple,
    "without": tuple, "spaces": tuple, "blend-modes": tuple, "refuse": tuple, "withhold": tuple,
    "images": lambda words: tuple(int(word) if word.isdigit() else word for word in words),
    "sway": lambda words: True,
    "untracked": lambda words: " ".join(words),
}


class Line(str):
    """The type of a parameter that takes the rest of its line, blanks included."""


class Script:
    """A script's command is the method do_<name>, whose annotations convert the words."""

    def __init__(self, path):
        """Reads the whole script, so that a mistake in it shows before anything runs."""
        self._options = {}
        self._steps = []
        self._stale = True
        self.viewer = self.headset = None
        for number, line in enumerate(Path(path).read_text("utf-8").splitlines(), 1):
            if line.strip() and not line.lstrip().startswith("#"):
                place = f"{path}:{number}: {line.strip()}"
                try:
                    self._read(place, *line.strip().split(None, 1))
                except (TypeError, ValueError) as error:
                    raise Failure(f"{place}: {error}") from None

    def _read(self, place, name, rest=""):
        if name in OPTIONS:
            if self._steps:
                raise ValueError("this describes the headset, and must come before the commands")
            values = OPTIONS[name](rest.split())
            if name == "eyes" and (len(values) != 2 or min(values) < 1):
                raise ValueError("give a width and a height")
            if name == "images" and (len(values) != 2 or values[1] not in IMAGE_ORDERS or
                                     values[0] not in IMAGE_COUNTS):
                raise ValueError("give 2, 3 or 4 and in-turn or shuffled")
            if name == "untracked" and values not in UNTRACKED:
                raise ValueError("give last or zeros")
            self._options[name.replace("-", "_")] = values
            return
        method = getattr(self, "do_" + name.replace("-", "_"), None)
        if not method:
            raise ValueError("no such command")
        signature = inspect.signature(method)
        kinds = {name: each.annotation for name, each in signature.parameters.items()}
        words = rest.split(None, len(kinds) - 1 if Line in kinds.values() else -1)
        arguments = []
        for parameter, given in signature.bind(*words).arguments.items():
            arguments += map(kinds[parameter], given if isinstance(given, tuple) else [given])
        self._steps.append((place, method, arguments))

    def make_headset(self):
        return Headset(**self._options)

    def run(self, viewer):
        """Carries out the commands and ends the session. Returns the viewer's exit code."""
        self.viewer, self.headset = viewer, viewer.headset
        for place, method, arguments in self._steps:
            try:
                method(*arguments)
            except (Failure, KeyError, OSError, ValueError) as error:
                raise Failure(f"{place}: {error}") from None
        return viewer.exit()

    def _start(self):
        """Frames are counted from the moment that the session first has the focus."""
        if self.headset.frame_count == 0:
            self.headset.wait_until(lambda: self.headset.state == State.FOCUSED, "the focus")

    def _current(self):
        """Makes sure that the last frame shows the head where the script has put it."""
        if self._stale:
            self.do_frames(1)

    def _pointer(self, name):
        if name.removesuffix("-hand") not in SIDES:
            raise ValueError("give left, right, left-hand or right-hand")
        return getattr(self.headset, name.replace("-", "_"))

    def _controller(self, side):
        return (self.headset.left, self.headset.right)[SIDES.index(side)]

    def do_head(self, x: float, y: float, z: float, yaw: float, pitch: float):
        self.headset.place_head(x, y, z, yaw, pitch)
        self._stale = True

    def do_await(self, text: Line):
        self.viewer.await_log(text)

    def do_frames(self, count: int):
        self._start()
        self.headset.frames(count)
        self._stale &= count == 0

    def do_seconds(self, duration: float):
        self._start()
        self.headset.seconds(duration)

    def do_capture(self, file: Line):
        self._current()
        self.headset.capture(file)

    def do_capture_eyes(self, file: Line):
        self._current()
        self.headset.capture_eyes(file)

    def do_exit(self):
        self.viewer.exit()

    def do_await_end(self):
        self.viewer.await_end()

    def do_interrupt(self):
        self.viewer.interrupt()

    def do_state(self, name: str):
        self.headset.go_to(State[name.upper()])

    def do_profile(self, name: str):
        self.headset.set_profile(name)

    def do_controller(self, side: str, x: float, y: float, z: float, yaw: float, pitch: float):
        self._controller(side).place(Pose.at(x, y, z, yaw, pitch))

    def do_point(self, pointer: str, x: float, y: float, z: float):
        self._pointer(pointer).point_at((x, y, z))

    def do_press(self, pointer: str, *control: str):
        self._pointer(pointer).press(*control[:1], *map(float, control[1:2]))

    def do_release(self, pointer: str, *control: str):
        self._pointer(pointer).release(*control[:1])

    def do_click(self, pointer: str, *control: str):
        self._start()
        self._pointer(pointer).click(*control[:1])

    def do_button(self, pointer: str, label: Line):
        self._start()
        self.viewer.menu.press(label, self._pointer(pointer))

    def do_hover(self, pointer: str, label: Line):
        self._start()
        self.viewer.menu.point_at(label, self._pointer(pointer))

    def do_await_menu(self, text: Line):
        self._start()
        self.viewer.menu.await_text(text)

    def do_stick(self, side: str, x: float, y: float):
        self._controller(side).stick(x, y)

    def do_palm(self, side: str, to_face: int):
        self._pointer(side + "-hand").turn_palm(bool(to_face))

    def do_remove(self, pointer: str):
        self._pointer(pointer).remove()

    def do_rate(self, hertz: float):
        self.headset.set_rate(hertz)

    def do_pace(self, periods: float):
        self.headset.pace(periods)

    def do_stall(self, periods: float):
        self.headset.stall(periods)

    def do_withhold_render(self, frames: int):
        self.headset.withhold_render(frames)

    def do_event(self, name: str, *numbers: int):
        self.headset.post(name, *numbers)

    def do_fail(self, call: str, result: str, times: int = -1, after: int = 0):
        self.headset.fail(call, result, after, times)

    def do_lose(self, what: str, *call: str):
        if what not in ("session", "instance"):
            raise ValueError("give session or instance")
        if call[2:] not in ((), ("panel",)):
            raise ValueError("give a call, how many of it work first, and panel or nothing")
        self.headset.lose(what, *call[:1], *map(int, call[1:2]), panel=bool(call[2:]))

    def do_recentre(self, space: str, x: float, y: float, z: float, yaw: float):
        self.headset.recentre(space, Pose.at(x, y, z, yaw))
        self._stale = True

    def do_eye_distance(self, metres: float):
        self.headset.set_eyes(distance=metres)
        self._stale = True

    def do_cant(self, degrees: float):
        self.headset.set_eyes(cant=degrees)
        self._stale = True

    def do_layers(self):
        self._current()
        frame = self.headset.frame
        if frame.projection:
            print("layer: Projection", *(view.rect for view in frame.projection.views), flush=True)
        for quad in frame.quads:
            print("layer:", quad, flush=True)

    def do_pulses(self):
        for pulse in self.headset.take_pulses():
            print("pulse:", *pulse, flush=True)
