"""The simulated headset, as a test or a script steers it."""

import collections
import contextlib
import enum
import math
import os
import re
import time
import zlib
from pathlib import Path

import numpy as np
from PIL import Image

from harness import Failure, compositor
from harness.frame import Frame, Swapchain
from harness.geometry import Pose
from harness.inputs import PROFILES, SIDES, TRACKING, Controller, Hand
from harness.link import Link

State = enum.IntEnum(
    "State", "IDLE READY SYNCHRONIZED VISIBLE FOCUSED STOPPING LOSS_PENDING EXITING")
Pulse = collections.namedtuple("Pulse", "side seconds amplitude")

VULKAN = "XR_KHR_vulkan_enable2"
FORMAT_LIST = "XR_KHR_vulkan_swapchain_format_list"
BOUNDARY = "XR_META_boundary_visibility"
HANDS = "XR_EXT_hand_tracking"
HAND_AIM = "XR_FB_hand_tracking_aim"
HAND_SOURCE = "XR_EXT_hand_tracking_data_source"
REFRESH_RATE = "XR_FB_display_refresh_rate"

# OpenXR's validation layer rejects these wrongly, so they are offered only on request.
UNVALIDATED_EXTENSIONS = (FORMAT_LIST, BOUNDARY, HAND_AIM, HAND_SOURCE)
EXTENSIONS = (
    VULKAN, REFRESH_RATE, HANDS, "XR_EXT_performance_settings",
    "XR_KHR_win32_convert_performance_counter_time", "XR_KHR_convert_timespec_time",
    "XR_FB_foveation", "XR_FB_foveation_configuration", "XR_FB_swapchain_update_state",
    "XR_FB_foveation_vulkan")

RGBA_UNORM, RGBA_SRGB, BGRA_UNORM, BGRA_SRGB = 37, 43, 44, 50
SPACES = {"VIEW": 1, "LOCAL": 2, "STAGE": 3}
BLEND_MODES = {"OPAQUE": 1, "ADDITIVE": 2, "ALPHA_BLEND": 3}

# Between the frames of a wait, which would otherwise take a core from what is waited for.
REST_SECONDS = 0.01

# Real runtimes have 2 to 4 images in a swapchain, handed out in turn or in any order.
IMAGE_COUNTS = (2, 3, 4)
IMAGE_ORDERS = ("in-turn", "shuffled")

# A sway that a head or a hand held still makes, in metres and degrees over seconds.
SWAY = (0.01, 1.0, 1.3)

# Refreshes missed this many in a row fail however rare they are: each repeats the picture before,
# so the wearer sees the world stop and jump. A single one is held to a share, for a loaded machine's
# moments that the headset's probe doesn't see. The late frames of a busy machine's stalls that the
# probe sees, a run of them too, are no fault of the viewer's.
LATE_RUN = 2
# Where the machine's stalls make more than this share of the frames late, it is too busy for
# the pace to be judged: a viewer's own late frames would hide among them.
BUSY_MACHINE = 0.05

# What a runtime answers for the parts of a pose that aren't valid.
UNTRACKED = ("last", "zeros")


def result_code(result):
    """An XrResult, given as a number or by name."""
    if re.fullmatch(r"-?\d+", str(result)):
        return int(result)
    header = Path("/usr/include/openxr/openxr.h").read_text()
    match = re.search(rf"\b{re.escape(result)} = (-?\d+),", header)
    if not match:
        raise ValueError(f"no XrResult is called {result}")
    return int(match[1])


class Headset:
    """The viewer stands still unless one of the methods under "Running" lets it go on."""

    def __init__(self, eyes=(512, 512), max_eyes=(4096, 4096), views=2, eye_distance=0.064,
                 fov=((-45, 45, 45, -45),) * 2, extensions=EXTENSIONS, offer=(), without=(),
                 formats=(RGBA_SRGB, BGRA_SRGB, RGBA_UNORM, BGRA_UNORM), spaces=tuple(SPACES),
                 blend_modes=("OPAQUE",), rates=(90, 72, 120), profile="touch", refuse=(),
                 withhold=(), vulkan_faults=False, timeout=60, images=None, sway=False,
                 untracked="last", slow_turns=(), scripted_times=False):
        """`images` is a swapchain's count and order; by default the test's name chooses them.
        With `sway`, the head and the controllers sway about their places over display time.
        What isn't valid of a pose is where it was last known with `untracked` "last", or "zeros". `slow_turns` are
        pairs of seconds and why, as `slow_turns()` takes them, that hold for the whole run. With
        `scripted_times`, display times follow the pace alone, not the clock, for a test of what
        the viewer makes of given display times."""
        self._link = Link()
        self._program = None
        self._status = {}
        self._vulkan_faults = vulkan_faults
        self.send = self._link.send
        self.timeout = timeout
        self.bounds = None  # the seconds that the viewer's build allows; it sets them
        self.preset = None  # and the build's name, by which an allowance may differ
        self.slowest_turn = 0.0
        self.start_seconds = None  # from the runtime's load up to the main loop
        self.last_turn_began = None  # when the viewer was last let go
        self._slow_turns = list(slow_turns)  # the bounds that the test allows for now, and why
        self._pace_from = None  # the frame from which the pace is held to the build's bound
        self.eye_size = eyes
        self.extensions = [name for name in (*extensions, *offer) if name not in without]
        # That layer also hands out every function, and crashes in one that the runtime withheld.
        self.suits_validation = not withhold and set(self.extensions).isdisjoint(
            UNVALIDATED_EXTENSIONS)
        self.left, self.right = Controller(self, 0), Controller(self, 1)
        self.left_hand, self.right_hand = Hand(self, 0), Hand(self, 1)

        self.send("display", views, *eyes, *max_eyes, eye_distance,
                  *(math.radians(angle) for eye in fov for angle in eye))
        self.send("extensions", *self.extensions)
        self.send("withhold", *withhold)
        self.send("formats", *formats)
        self.send("spaces", *(SPACES[name] for name in spaces))
        self.send("blend-modes", *(BLEND_MODES[name] for name in blend_modes))
        self.send("rates", *rates)
        self.send("goal", int(State.FOCUSED))
        self.set_rate(rates[0])
        self.set_profile(profile)
        self.refuse(*refuse)
        self.place_head(0, 1.6, 0)
        choice = _choice()
        self.images = images or (IMAGE_COUNTS[choice % len(IMAGE_COUNTS)],
                                 IMAGE_ORDERS[choice // len(IMAGE_COUNTS) % len(IMAGE_ORDERS)])
        self.send("images", self.images[0], int(self.images[1] == "shuffled"), choice)
        if sway:
            self.sway(*SWAY)
            for side, controller in enumerate((self.left, self.right)):
                controller.sway(*SWAY, phase=(side + 1) / 3)
        self.send("untracked", int(UNTRACKED.index(untracked)))
        self.send("scripted-times", int(scripted_times))

    def environment(self, build):
        """What leads a program of `build` to this headset."""
        folder = build.folder / "headset"
        return {"XR_RUNTIME_JSON": build.path(folder / "headset.json"),
                "MERIDEL_HEADSET_PORT": str(self._link.port),
                "LD_PRELOAD": str(folder / "headset.so") if self._vulkan_faults else None}

    def attach(self, program):
        self._program = program

    def close(self):
        self._link.close()

    # Steering

    def place_head(self, x, y, z, yaw=0.0, pitch=0.0):
        self._set_head(Pose.at(x, y, z, yaw, pitch))

    def look_at(self, target):
        self._set_head(Pose.looking(self.head.position, target))

    def _set_head(self, pose):
        self.head = pose
        self.send("head", *pose.numbers())

    def track_head(self, tracking):
        """True or False, or one of TRACKING's names: "inferred" is valid without being
        tracked, "orientation" has no position."""
        self.send("head-tracking", TRACKING[_tracking_name(tracking)])

    def sway(self, metres, degrees, seconds, phase=0.0):
        """The head sways about where it is placed, over display time: `degrees` to either side
        and half as much up and down, once in `seconds`."""
        self.send("head-motion", metres, degrees, seconds, phase)

    def set_eyes(self, distance=None, cant=None):
        """Moves the eyes apart, in metres, or turns each eye's view outward, in degrees, as a
        canted display's are."""
        if distance is not None:
            self.send("eye-distance", distance)
        if cant is not None:
            self.send("eye-cant", math.radians(cant))

    def recentre(self, space, origin):
        """Moves a reference space, by its name, to a new origin `Pose` in the stage from the
        next frame on, and tells the viewer."""
        self.post("recentre", SPACES[space], *origin.numbers())

    def lose(self, what, call=None, after=0, panel=False):
        """Loses the "session" or the "instance" at once, or when `call` is next made after
        `after` more calls of it, counting only those on a panel's swapchain with `panel`: from
        then on every call on it gives its loss."""
        self.send("lose", what, *((call, after, int(panel)) if call else ()))

    @contextlib.contextmanager
    def slow_turns(self, seconds, why):
        """Allows turns of the viewer's main loop, and its start, of up to `seconds`, for a slow
        step. `seconds` may be a mapping from builds to seconds, for a step that only some
        builds need more time for than their bounds give: the others get no allowance."""
        self._slow_turns.append((seconds, why))
        try:
            yield
        finally:
            self._slow_turns.remove((seconds, why))

    def set_profile(self, name):
        self.send("profile", PROFILES[name])

    def set_rate(self, hertz):
        self.send("rate", hertz)
        self._rate = hertz

    def report_hands_unfocused(self, reported):
        """Whether the hands are still reported while the session lacks the focus, as a runtime
        may do; by default they are inactive then, as the controllers are."""
        self.send("unfocused-hands", int(reported))

    def pace(self, periods):
        """From now on, display times are this many refresh periods apart."""
        self.send("pace", periods)

    def stall(self, periods):
        """The next frame alone is displayed this many periods late."""
        self.send("stall", periods)

    def withhold_render(self, frames):
        """The next `frames` frames that the session would show are told not to be rendered."""
        self.send("withhold-render", frames)

    def fail(self, call, result="XR_ERROR_RUNTIME_FAILURE", after=0, times=-1):
        """Once `call` has worked `after` more times it gives `result`, by default for ever."""
        self.send("fail", call, result_code(result), after, times)

    def mend(self, call):
        self.fail(call, times=0)

    def refuse(self, *kinds):
        """Refuses swapchains: "eyes", "panels", "mutable", "transfer", or a size as "64x32"."""
        self.send("refuse", *kinds)

    def post(self, event, *numbers):
        self.send("event", event, *numbers)

    # Running

    def turn(self):
        """Runs one turn of the viewer's main loop. False once the viewer has ended.

        A turn that takes longer than the build's bound fails, unless the test allows for it."""
        if not self._link.ended:
            # The runtime times each turn, but not the start, nor the turn in which the viewer
            # ends, which `Viewer.await_end` times.
            timeout = min(self.timeout, max(self._turn_bound(), self.bounds.exit)) \
                if self._status.get("timed") and self.bounds else self.timeout
            self.last_turn_began = time.monotonic()
            self._status = self._link.turn(self._program, timeout) or self._status
            self._program.read_output()
            self._check_start(self._status.pop("start", None))
            self._check_turn(self._status.pop("turn", 0))
            self._check_eyes()
        return not self._link.ended

    def _turn_bound(self):
        return self._allowed(self.bounds.turn if self.bounds else math.inf)

    def _allowed(self, bound):
        return max([bound, *(each.get(self.preset, 0) if isinstance(each, dict) else each
                             for each, _ in self._slow_turns)])

    def keep_pace(self, keep=True):
        """From now on, or no longer, every frame is judged: one that missed its refresh at the
        compositor's latch, while the machine didn't stall, counts towards the share of late
        frames that the viewer's build may have, and a run of LATE_RUN refreshes missed in a row
        fails."""
        self._pace_from = self.frame_count if keep else None

    def pace_kept(self):
        """The frames since `keep_pace` that missed their refresh, the machine's stalls left
        out, and all the frames judged so far; or None when the pace isn't held."""
        if self._pace_from is None:
            return None
        return len(self._late()), max(self._status.get("judged", 0) - self._pace_from, 0)

    def late_runs(self):
        """The runs of frames in a row since `keep_pace` that missed their refresh, the
        machine's stalls left out, each as its first frame and the refreshes missed: the
        picture before is shown on until a frame comes, so a frame late by a period or more
        misses more than one, and a stall of the viewer's is a run however few frames it hits."""
        runs = []
        for frame, refreshes in sorted(self._missed().items()):
            if runs and runs[-1][2] == frame:
                runs[-1][1] += refreshes
                runs[-1][2] += 1
            else:
                runs.append([frame, refreshes, frame + 1])
        return [(first, length) for first, length, _ in runs]

    def machine_stalls(self):
        """The frames since `keep_pace` that missed their refresh while the machine stalled."""
        return set(self._missed(machine=True))

    def _late(self):
        """The frames judged since `keep_pace` that missed their refresh, the machine's stalls
        left out."""
        return set(self._missed())

    def _missed(self, machine=False):
        """The refreshes that each frame judged since `keep_pace` missed: a frame submitted or
        drawn after its latch misses one, and one more for each period that it is later still;
        a wait that came a period or more after its frame was due to start has the frame before
        shown on for as many. With `machine`, those that the machine's stalls account for, and
        without, the rest."""
        judged = self._status.get("judged", 0)
        # The longest period that the display has had, which the viewer may have asked for.
        rates = [self._rate, *(each["rate"] for each in self.events("refresh-rate"))]
        period = 1e3 / min(rates)
        waits, latches = collections.Counter(), collections.Counter()
        for each in self.late_frames(self._pace_from):
            if each["frame"] >= judged or bool(each.get("machine")) != machine:
                continue
            periods = math.floor(each["milliseconds"] / period)
            if each["at"] == "wait":
                waits[each["frame"]] += periods
            else:
                latches[each["frame"]] = max(latches[each["frame"]], 1 + periods)
        return {frame: refreshes for frame, refreshes in (waits + latches).items() if refreshes}

    def check_pace(self, stalled_on_purpose=False):
        """Fails on a run of LATE_RUN refreshes or more missed in a row, or on more single
        late frames than the build's bound allows; nothing in a build whose pace isn't judged. One
        is allowed in any run, as a share can't be judged on a few frames. On a machine too busy
        to judge by, the test is skipped, but in CI, where the variable `CI` is set, fails; a test
        that stalls the viewer `stalled_on_purpose` is judged however many frames that made late."""
        if not (kept := self.pace_kept()) or not self.bounds or self.bounds.late is None:
            return
        stalled = len(self.machine_stalls())
        if not stalled_on_purpose and stalled > BUSY_MACHINE * kept[1]:
            self._pace_from = None  # judged once
            busy = (f"the machine was too busy to judge the pace: {stalled} of {kept[1]} frames "
                    f"were late as it stalled")
            if os.environ.get("CI"):
                raise Failure(f"{busy}, and CI needs it judged")
            import pytest  # only a test judges the pace
            pytest.skip(busy)
        if runs := [(first, length) for first, length in self.late_runs() if length >= LATE_RUN]:
            raise Failure("refreshes were missed one after another: " + ", ".join(
                f"{length} from frame {first}" for first, length in runs))
        late, frames = kept
        if late > (allowed := max(1, math.floor(self.bounds.late * frames))):
            raise Failure(f"{late} of {frames} frames missed their refresh, more than the "
                          f"{allowed} that the build's bound of {self.bounds.late:.1%} allows")

    def _check_start(self, seconds):
        if seconds is None:
            return
        self.start_seconds = seconds
        if self.bounds and seconds > (bound := self._allowed(self.bounds.start)):
            raise Failure(f"the viewer's start up to its main loop took {seconds:.1f} s, more "
                          f"than the {bound} s allowed")

    def _check_turn(self, seconds):
        self.slowest_turn = max(self.slowest_turn, seconds)
        if seconds > (bound := self._turn_bound()):
            raise Failure(f"a turn of the viewer's main loop took {seconds:.1f} s, more than "
                          f"the {bound} s allowed")

    def _check_eyes(self):
        """A panel that one eye sees and the other doesn't fails, as does one that each eye sees
        otherwise: a wearer can't fuse it. A quad shown to one eye must have a partner for the
        other, of the same size in the same place, that shows the same picture, each read from its
        own image and rectangle."""
        if "frame" not in self._status:
            return
        pairs, alone = self.frame.eye_pairs()
        if alone:
            raise Failure("the frame shows " + ", ".join(
                f"{quad} to the {SIDES[quad.sides[0]]} eye alone" for quad in alone))
        for side in (0, 1):
            for quad in {id(pair[side]): pair[side] for pair in pairs}.values():
                partners = [pair[1 - side] for pair in pairs if pair[side] is quad]
                if not any(compositor.alike(quad, other, self.image) for other in partners):
                    raise Failure(f"the frame shows the {SIDES[side]} eye {quad}, and the "
                                  f"{SIDES[1 - side]} eye another picture in its place: "
                                  f"{partners[0]} of {partners[0].rect}")

    def wait_until(self, condition, what=None, timeout=None):
        """Runs frames at about a headset's rate until `condition()` is true, and returns it."""
        what = what or f"the condition at line {condition.__code__.co_firstlineno}"
        timeout = timeout or self.timeout
        deadline = time.monotonic() + timeout
        rest = 0
        while not (value := condition()):
            if self._link.ended:
                code = self._program.wait(self.timeout)
                if value := condition():
                    break
                raise Failure(f"the viewer ended with code {code} before {what}")
            if time.monotonic() > deadline:
                raise Failure(f"waited {timeout} s for {what}")
            time.sleep(rest)
            rest = REST_SECONDS
            self.turn()
        return value

    def frames(self, count=1):
        """Runs exactly `count` frames, as fast as they go."""
        for _ in range(count):
            goal = self.frame_count + 1
            self.wait_until(lambda: self.frame_count >= goal, "a frame")

    def seconds(self, duration):
        """Runs frames for at least `duration` of real time, which the viewer's own timers go by."""
        end = time.monotonic() + duration
        self.wait_until(lambda: time.monotonic() >= end, f"{duration} s", duration + self.timeout)

    def go_to(self, state):
        """Leads the session to a state by the legal way; IDLE stops it."""
        self.send("goal", int(state))
        self.wait_until(lambda: self.state == state, f"the state {state.name}")

    def run_to_end(self):
        self.wait_until(lambda: self._link.ended, "the viewer's end")

    # Looking

    @property
    def state(self):
        return State(self._status["state"]) if self._status.get("state") else None

    @property
    def frame_count(self):
        return self._status.get("frames", 0)

    @property
    def frame(self):
        """The last frame of the running session."""
        if "frame" not in self._status:
            raise Failure("the session has shown no frame")
        return Frame(self._status["frame"])

    def events(self, kind):
        return [event for event in self._link.events if event["event"] == kind]

    def take_pulses(self):
        """The haptic pulses since the last call, to the tenth of a millisecond."""
        pulses = [Pulse(SIDES[event["side"]], round(event["nanoseconds"] / 1e9, 4),
                        round(event["amplitude"], 4)) for event in self.events("haptic")]
        self._link.events = [event for event in self._link.events if event["event"] != "haptic"]
        return pulses

    def late_frames(self, since=0):
        """The refreshes that the viewer missed from frame `since` on, by the headset's clock: each
        has `at`, "wait" for a wait that came after the frame was due to start, "end" for a frame
        submitted after its latch or "gpu" for one whose drawing wasn't done by then, the
        frame's display `time`, the `frame` count then and `milliseconds` late; the last two
        have `machine`, whether the headset's probe saw the machine stall while the frame was
        under way. A frame's drawing is judged as the GPU goes on, so it is told a turn or two
        later."""
        return [event for event in self.events("late") if event["frame"] >= since]

    def calls(self):
        """How often each OpenXR function was called."""
        return collections.Counter(self._link.ask("calls", timeout=self.timeout)["calls"])

    def handles(self):
        """How many kernel handles, or file descriptors, the viewer has open."""
        return self._link.ask("handles", timeout=self.timeout)["handles"]

    def holdings(self):
        """What the viewer holds, to tell a count that grew apart: its handles by type (on Linux
        its file descriptors by what they are), and its threads by where they started (on Linux
        by name), each with how many; its "heap": the bytes "in use" and "free" in the heaps
        that its allocations come from, and under Wine its "large blocks" in use, how many of each
        size; and the "images": where the headset's own swapchain images lie in the process, each
        as {"at": address, "bytes": size}, which a real runtime would hold outside it."""
        answer = self._link.ask("holdings", timeout=self.timeout)
        heap = answer["heap"]
        large = collections.Counter({int(size): count for size, count in heap["large blocks"].items()})
        return {kind: collections.Counter(answer[kind]) for kind in ("handles", "threads")} | {
            "heap": heap | {"large blocks": large}, "images": answer["images"]}

    def peak_memory(self):
        """The most memory, in bytes, that the viewer's process has had resident at once so far:
        its resident set's high-water mark on Linux, its peak working set on Windows. It never
        falls, so a test reads it once what it measures is over."""
        return self._link.ask("peak-memory", timeout=self.timeout)["peak"]

    def application_seconds(self):
        """The main thread's processor time outside the runtime, since this was first asked."""
        return self._link.ask("application-time", timeout=self.timeout)["nanoseconds"] / 1e9

    def swapchains(self):
        records = self._link.ask("swapchains", timeout=self.timeout)["swapchains"]
        return [Swapchain(**record) for record in records]

    def image(self, layer):
        """The stored bytes of a quad or a projection's view, as rows of RGBA."""
        chain = layer.swapchain
        data = self._link.ask("image", chain.id, layer.index, timeout=self.timeout)["data"]
        x, y, width, height = layer.rect
        pixels = np.frombuffer(data, np.uint8).reshape(chain.height, chain.width, 4)
        channels = [2, 1, 0, 3] if chain.format in (BGRA_UNORM, BGRA_SRGB) else [0, 1, 2, 3]
        return pixels[y:y + height, x:x + width, channels]

    def capture(self, path=None, size=None):
        """What the user saw in the last frame as rows of RGB, left eye beside right."""
        return _saved(compositor.composite(self.frame, size or self.eye_size, self.image), path)

    def capture_eyes(self, path=None):
        """The same of the projection layer alone, its stored bytes unchanged."""
        projection = self.frame.projection
        if not projection:
            raise Failure("the last frame has no projection layer")
        return _saved(np.hstack([self.image(view)[..., :3] for view in projection.views]), path)

    def findings(self):
        """The rules of OpenXR that the viewer broke."""
        found = [event["text"] for event in self.events("finding")]
        for kind in ("instance", "vulkan-instance"):
            if self._link.ended and len(self.events(kind)) > len(self.events(kind + "-destroyed")):
                found.append(f"the {kind} was never destroyed")
        return found


def _tracking_name(tracking):
    return {True: "full", False: "none"}.get(tracking, tracking)


def _choice():
    """A number that varies across the suite, but is the same in each run of a test."""
    test = os.environ.get("PYTEST_CURRENT_TEST", "").rsplit(" ", 1)[0]
    return zlib.crc32(test.encode())


def _saved(pixels, path):
    if path:
        Image.fromarray(pixels).save(path, "PNG")
    return pixels
