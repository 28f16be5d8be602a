"""The whole program in one go, and its end from every screen."""

import time

import numpy as np
import pytest

from harness import world as places
from harness.viewer import Screen
from harness.world import SOUND_LEVEL, World, stall_on
from tones import hear

POPUP = (1280, 800)
AMBIENCE = {places.TRACK_PITCH: SOUND_LEVEL, places.EMITTER_PITCH: SOUND_LEVEL}
WALL, WALL_COLOUR = (0.6, 1.4, -1.71), (217, 102, 76)
SILENCE_TIMEOUT = 60  # seconds after which the viewer gives a download up by itself
# Ctrl+C ends the viewer within 2 s, which CI holds a release build to. The sanitizers and Wine
# are slower to end a process, the more so on a machine that runs a test on every core: there, and
# as busy again with other work, the slowest ends were 3.4 s under Wine and 5.3 s in asan.
SECONDS_TO_END = {"release": 2, "windows": 5, "asan": 8, "tsan": 15}


@pytest.fixture
def world(gallery, data, tmp_path, pytestconfig):
    return World(gallery, data, tmp_path, 14, pytestconfig.getoption("linux_preset"))


def assert_sees(headset, point, colour):
    headset.look_at(point)
    headset.frames()
    assert np.allclose(headset.capture_eyes()[64, 64], colour, atol=30)
    headset.place_head(0, 1.6, 0)


@pytest.mark.threads
def test_from_the_ring_through_two_scenes_to_a_scan(launch, world, recording, tmp_path):
    viewer = launch(settings={"sort": "cpu"})
    headset, menu, hand = viewer.headset, viewer.menu, viewer.headset.right

    menu.open_a_card()
    menu.press("View in VR")
    viewer.await_log(places.SURFACE_READY)
    assert_sees(headset, places.BALL, places.BALL_COLOUR)

    menu.key()
    menu.press("Follow the tour")
    viewer.await_log("Tour: following")
    viewer.await_log("Tour: reached the end")
    hand.click("b")
    assert viewer.logged("Tour: stop 1 of 2")
    headset.wait_until(lambda: len(viewer.logged("Audio: loaded")) == 3, "the sounds")

    hand.point_at(places.HOTSPOT)
    hand.click()
    headset.wait_until(lambda: headset.frame.quad(*POPUP), "the popup")
    hear(viewer, recording, AMBIENCE | {places.HOTSPOT_PITCH: SOUND_LEVEL})
    headset.capture(tmp_path / "hotspot.png", (400, 400))

    hand.point_at(places.PORTAL)
    hand.click()
    mark = viewer.mark()
    menu.press("Go there")
    viewer.await_log(places.SURFACE_READY, mark)
    hear(viewer, recording, AMBIENCE)

    menu.key()
    mark = viewer.mark()
    for label in ("My scans", places.SCAN_TITLE, "See it in 3D"):
        menu.press(label)
    viewer.await_log(places.SURFACE_READY, mark)
    assert_sees(headset, WALL, WALL_COLOUR)
    hear(viewer, recording, {})

    assert viewer.exit() == 0
    screens = [int(line.split()[-1]) for line in viewer.logged("Screen ")]
    assert screens == [10, 11, 8, 0, 8, 10, 11, 8, 0, 3, 4, 7, 8]
    assert not viewer.logged("error: ")


@pytest.mark.parametrize("screen", Screen, ids=lambda screen: screen.name.lower())
def test_ctrl_c_waits_for_no_stalled_work(launch, world, screen):
    viewer = stall_on(screen, world, lambda *arguments: launch(*arguments, eyes=(32, 32)))
    start = time.monotonic()
    viewer.interrupt()
    viewer.headset.timeout = SILENCE_TIMEOUT / 2
    assert viewer.await_end() == 0
    seconds, allowed = time.monotonic() - start, SECONDS_TO_END[viewer.build.preset]
    assert seconds <= allowed, f"the viewer took {seconds:.2f} s to end"
    assert viewer.logged("Meridel VR closed")
    assert viewer.screen == screen and not viewer.logged("as splats")
