"""A restless user of a World, with a bad line to the gallery and a fickle runtime."""

import collections
import random

from gallery import faults
from harness import world as places
from harness.headset import State
from harness.inputs import CONTROLS
from harness.menu import PAGE_PIXELS
from harness.viewer import Screen

DOWNLOADS = ("/api/scene/*", "/files/world-*", "/files/sounds/*")
FRAME_CALLS = ("xrWaitFrame", "xrBeginFrame", "xrLocateViews", "xrAcquireSwapchainImage",
               "xrWaitSwapchainImage", "xrEndFrame", "xrSyncActions")
FAULT_STEPS = 12  # for which a server's fault lasts

# What may be pressed on each screen; a label that is named twice is twice as likely.
LABELS = {
    Screen.HOME: ["Leave it", "Leave it", "Lookfar", "Scenes", "Scenes", "Follow the tour",
                  "Sound on", "Sound 50%", "Sound off", "Newest", "Featured"] + ["My scans"] * 4,
    Screen.MY_SCANS: [places.SCAN_TITLE, "Office"] * 3 + ["Home"],
    Screen.SCAN: ["See it in 3D"] * 3 + ["Rename", "Delete from headset", "Back"],
    Screen.DELETE_SCAN: ["Delete from headset", "Cancel"],
    Screen.RENAME_SCAN: ["Office", "Cancel"],
    Screen.OPENING_SCAN: ["Cancel"],
    Screen.SCENE_CARD: ["View in VR", "Go there", "Try again"] * 3 + ["Back", "Stay here"],
    Screen.OPENING_SCENE: ["Cancel"],
    Screen.PORTALS: ["Onward", "Shortcut", "Back to the scene"],
}


class Monkey:
    """No step waits for an outcome, so that each meets the viewer in the middle of something."""

    def __init__(self, viewer, world, seed):
        self._viewer, self._headset, self._world = viewer, viewer.headset, world
        self._random = random.Random(seed)
        self._fault, self._fault_steps = None, 0
        self.done = collections.Counter()

    def step(self):
        self._fault_steps -= 1
        if self._fault_steps == 0:
            self.calm_down()
        if not self._world.room.exists():
            self._world.write_scan()

        weights = {self._fidget: 3, self._menu_key: 2, self._break_the_server: 1,
                   self._stop_the_session: 0.6, self._fail_a_frame: 0.5}
        screen = self._viewer.screen
        if screen == Screen.IN_SCENE:
            weights |= {self._take_a_portal: 10, self._click_the_hotspot: 2, self._teleport: 2}
        else:
            weights |= {self._press_a_button: 10, self._click_the_page: 0.5}
        if screen == Screen.HOME:
            weights[self._click_the_ring] = 20
        if screen in (Screen.OPENING_SCENE, Screen.OPENING_SCAN):
            weights[self._wait] = 40
        action, = self._random.choices(list(weights), list(weights.values()))
        self.done[action.__name__.strip("_").replace("_", " ")] += 1
        action()
        self._headset.frames()

    def calm_down(self):
        """Mends the gallery, and lets what it has held up go on."""
        self._world.gallery.route("*", None)
        if isinstance(self._fault, faults.Stall):
            self._fault.release()

    def _wait(self):
        self._headset.seconds(0.03)

    def _menu_key(self):
        self._headset.left.click("menu")

    def _teleport(self):
        self._click_from_a_stop((self._random.uniform(-0.3, 0.3), 0, -2))

    def _press_a_button(self):
        labels = LABELS[self._viewer.screen]
        for label in dict.fromkeys(self._random.sample(labels, len(labels))):
            if target := self._viewer.menu.locate(label):
                return self._click(target)
        self._wait()

    def _click_the_page(self):
        if page := self._viewer.menu.page:
            self._click(page.point(*(self._random.uniform(0, side) for side in PAGE_PIXELS)))

    def _click_the_ring(self):
        self._click((self._random.uniform(-0.3, 0.3), 1, -0.85))

    def _take_a_portal(self):
        self._click_from_a_stop(self._random.choice([places.PORTAL, *[places.SHORTCUT] * 3]))

    def _click_the_hotspot(self):
        self._click_from_a_stop(places.HOTSPOT)

    def _click_from_a_stop(self, target):
        self._headset.right.click(self._random.choice("ab"))
        self._click(target)

    def _click(self, target):
        headset = self._headset
        pointer = self._random.choice([headset.left, headset.right, headset.right_hand])
        pointer.point_at(target)
        pointer.click()

    def _fidget(self):
        headset, draw = self._headset, self._random.uniform
        controller = self._random.choice([headset.left, headset.right])
        control = self._random.choice([name for name in CONTROLS if name not in ("menu", "stick")])
        headset.place_head(draw(-1, 1), draw(0.5, 2), draw(-1, 1), draw(-180, 180), draw(-90, 90))
        controller.point_at((draw(-2, 2), draw(-1, 2), draw(-4, 1)))
        controller.stick(draw(-1, 1), draw(-1, 1))
        controller.press(control)
        headset.track_head(self._random.random() > 0.1)
        headset.frames(self._random.randint(1, 4))
        self._random.choice([controller.lose_tracking, headset.left_hand.remove,
                             lambda: headset.left_hand.click("middle"), headset.frames])()
        controller.release(control)
        controller.stick(0, 0)
        headset.track_head(True)
        headset.frames()
        headset.place_head(0, 1.6, 0)

    def _break_the_server(self):
        self.calm_down()
        after = self._random.randrange(200)
        self._fault = self._world.gallery.route(self._random.choice(DOWNLOADS), self._random.choice([
            faults.reply(self._random.choice([401, 404, 503])), faults.endless(500),
            faults.reply(body=self._random.randbytes(after)), faults.redirect("http://nowhere/"),
            faults.cut(after), faults.Stall(), faults.Stall(after), faults.chunked]))
        self._fault_steps = FAULT_STEPS

    def _stop_the_session(self):
        self._headset.go_to(self._random.choice([State.IDLE, State.IDLE, State.SYNCHRONIZED]))
        self._wait()
        self._headset.go_to(State.FOCUSED)

    def _fail_a_frame(self):
        self._headset.fail(self._random.choice(FRAME_CALLS), times=1)
        self._headset.frames(2)
