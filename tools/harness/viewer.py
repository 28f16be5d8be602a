"""The viewer, or another OpenXR program of a build, running on a simulated headset."""

import enum
import json
import re
import signal
import time

from harness import Failure
from harness.build import OPENXR_VALIDATION, VULKAN_VALIDATION
from harness.headset import State
from harness.menu import Menu
from harness.program import Program

SCREEN_CHANGE = re.compile(r"^Screen \d+ -> (\d+)$")
CLOSED = "Meridel VR closed"
CANNOT_START = "The headset couldn't start the viewer"


class Screen(enum.IntEnum):
    """Those that a user of this edition can reach, by their numbers in the log."""

    HOME, MY_SCANS, SCAN, DELETE_SCAN, RENAME_SCAN, OPENING_SCAN = 0, 3, 4, 5, 6, 7
    IN_SCENE, SCENE_CARD, OPENING_SCENE, PORTALS = 8, 10, 11, 12


class Viewer(Program):
    def __init__(self, build, headset, arguments=(), environment=None, validate=True,
                 program="meridel-vr", prefix=(), **options):
        """Starts the program, which gets no further than its first OpenXR call until it is run.

        `prefix` is a command that runs it, such as a gallery's `resolver`.
        """
        variables = {**build.environment(), **headset.environment(build)}
        if validate:
            variables |= VULKAN_VALIDATION
            if not build.windows and headset.suits_validation:
                variables |= OPENXR_VALIDATION
        super().__init__([*prefix, *build.command(program, arguments)],
                         variables | (environment or {}), **options)
        self.build = build
        self.headset = headset
        self.menu = Menu(self)
        self.exit_code = None  # known once somebody has waited for the end
        headset.bounds = build.bounds
        headset.preset = build.preset
        self.exit_seconds = None  # from the last turn's start to the process's end
        headset.attach(self)

    @property
    def ended_before_session(self):
        """The viewer has then said why: it was asked for help, or it couldn't start."""
        return not self.running and self.headset.state is None

    @property
    def screen(self):
        changes = filter(None, map(SCREEN_CHANGE.match, reversed(self.lines)))
        return next((Screen(int(change[1])) for change in changes), Screen.HOME)

    def mark(self):
        """The present place in the output, for the `since` of the methods below."""
        return len(self.lines)

    def logged(self, text, since=0):
        """The lines that contain `text`, or in which a compiled pattern is found."""
        pattern = text if isinstance(text, re.Pattern) else re.compile(re.escape(text))
        return [line for line in self.lines[since:] if pattern.search(line)]

    def await_log(self, text, since=0, timeout=None):
        """Runs frames until such a line has come, and returns the first."""
        return self.headset.wait_until(lambda: self.logged(text, since), f'"{text}"', timeout)[0]

    def await_end(self):
        """Runs frames until the viewer ends by itself, and returns its exit code. An end after
        the start must come within the build's bound from the start of the turn that ended."""
        self.headset.run_to_end()
        self.exit_code = self._returned(self.wait(self.headset.timeout))
        if self.headset.start_seconds is not None and self.exit_seconds is None:
            self.exit_seconds = time.monotonic() - self.headset.last_turn_began
            if self.exit_seconds > (bound := self.build.bounds.exit):
                raise Failure(f"the viewer took {self.exit_seconds:.1f} s to end, more than the "
                              f"{bound} s allowed")
        return self.exit_code

    def _returned(self, code):
        """What the program returned, where Wine has lost it."""
        # Wine 8 now and then faults in its own signal handler when a thread that is ending is
        # told that the process ends, and the kernel then ends the process by that signal. The
        # viewer has returned by its last word; a fault in its own code ends it with an exception's
        # code, and not by a signal.
        # On a crowded machine Wine was also seen to kill, by SIGKILL, a viewer that had returned
        # and was still ending its threads. How long the end took is bounded all the same.
        if code not in (-signal.SIGSEGV, -signal.SIGKILL) or not self.build.windows or \
                not self.logged(CLOSED):
            return code
        return 1 if self.logged(CANNOT_START) else 0

    def exit(self):
        """Ends the session as a runtime does, and returns the exit code."""
        self.headset.send("goal", int(State.EXITING))
        return self.await_end()

    def close_console(self):
        self.headset.send("close-console")

    def findings(self):
        return self.headset.findings() + super().findings()

    def check(self):
        """Fails if the headset, a validation layer or a sanitizer has found anything."""
        if findings := list(dict.fromkeys(self.findings())):
            raise Failure("\n".join(["findings:", *findings]))
        self.headset.check_pace()

    def close(self):
        super().close()
        self.headset.close()


def read_report(path):
    """One of the viewer's JSON files, read strictly: UTF-8, no NaN, no key twice."""

    def refuse(text):
        raise Failure(f"{path} holds {text}")

    def members(pairs):
        return dict(pairs) if len(dict(pairs)) == len(pairs) else refuse("a key twice")

    return json.loads(path.read_text("utf-8"), parse_constant=refuse, object_pairs_hook=members)
