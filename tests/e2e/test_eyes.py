"""How the eye images are made: the colour paths, missing renderers, and adaptive quality."""

import re

import numpy as np
import pytest

from harness.headset import BGRA_SRGB, FORMAT_LIST, RGBA_SRGB, RGBA_UNORM
from harness.viewer import read_report

GREY = (31, 31, 31)
ORANGE = (230, 120, 20)
VIEWS = "Colour path: UNORM views on sRGB eye images"
RESOLVE = "Colour path: drawn in UNORM, resolved into the sRGB eye images"


def eye_swapchain(headset):
    return headset.frame.projection.views[0].swapchain


@pytest.mark.parametrize("options, vk_format, mutable, messages", [
    ({"offer": [FORMAT_LIST]}, RGBA_SRGB, True, ["sRGB images, UNORM views (blending", VIEWS]),
    ({"settings": {"eyeViews": "mutable"}}, RGBA_SRGB, True, [f"without {FORMAT_LIST}", VIEWS]),
    ({"offer": [FORMAT_LIST], "refuse": ["mutable"]}, RGBA_SRGB, False,
     ["sRGB views only (the runtime refused UNORM views)", RESOLVE]),
    ({"formats": [BGRA_SRGB], "refuse": ["transfer"]}, BGRA_SRGB, False,
     [f"sRGB views only ({FORMAT_LIST} isn't offered)", "without TRANSFER_DST", RESOLVE]),
    ({"formats": [RGBA_UNORM]}, RGBA_UNORM, False, ["VkFormat 37, so colours will differ"]),
], ids=["format-list", "mutable", "refused", "bgra", "unorm"])
def test_each_colour_path_stores_the_same_bytes(launch_in_scene, options, vk_format, mutable,
                                                messages):
    viewer = launch_in_scene(**options)
    for message in messages:
        assert viewer.logged(message)
    swapchain = eye_swapchain(viewer.headset)
    assert (swapchain.format, swapchain.mutable) == (vk_format, mutable)

    picture = viewer.headset.capture_eyes()
    assert np.allclose(picture[0, [0, 128]], GREY, atol=1)
    assert np.allclose(picture[64, [65, 128 + 63]], ORANGE, atol=4)


# Vulkan's calls are failed by the runtime preloaded in front of the loader, on Linux alone.
@pytest.mark.linux_only
def test_without_a_resolve_the_srgb_views_are_drawn_into(launch, ball):
    viewer = launch(ball, focus=False, vulkan_faults=True)
    viewer.headset.fail("vkCreateImage", -2, times=1)
    viewer.await_log("Screen 0 -> 8")
    viewer.headset.frames(3)
    assert viewer.logged("Colour path: straight into sRGB views, so colours wash out")
    assert np.allclose(viewer.headset.capture_eyes()[0, 0], GREY, atol=1)


# Vulkan's calls are failed by the runtime preloaded in front of the loader, on Linux alone.
@pytest.mark.linux_only
def test_without_renderers_the_eyes_are_grey(launch, ball):
    viewer = launch(ball, focus=False, vulkan_faults=True, offer=[FORMAT_LIST])
    viewer.headset.fail("vkCreateGraphicsPipelines", -2)
    viewer.await_log("but there is no renderer to show it")
    viewer.headset.frames(3)
    assert viewer.logged("The eyes are cleared to grey.") and viewer.logged("No home space")
    assert np.allclose(viewer.headset.capture_eyes(), GREY, atol=1)


# A display of 10 Hz makes the governor's windows of one second ten frames long. Its display
# times are those given, so that the windows are the same in every run.
SLOW_DISPLAY = {"rates": [10], "eyes": (40, 40), "scripted_times": True}


def levels(viewer):
    return [int(level) for level in re.findall(r"Quality level (\d)", viewer.output)]


def test_slow_display_times_step_the_quality_down_and_up(launch_in_scene, data):
    viewer = launch_in_scene(settings={"foveation": 1}, **SLOW_DISPLAY)
    headset = viewer.headset
    headset.stall(5)
    headset.frames(25)
    assert levels(viewer) == [], "one slow window is not enough"

    headset.pace(2)
    headset.frames(40)
    assert levels(viewer) == [1, 2, 3]
    assert headset.frame.projection.views[0].rect == (2, 2, 36, 36)
    assert viewer.logged("Quality level 3: foveation 3 (no density maps), alpha clip 4/255, "
                         "viewport 90%, splat cap 1400000")

    headset.pace(1)
    headset.frames(110)
    assert levels(viewer) == [1, 2, 3], "twelve windows on time are needed"
    headset.frames(25)
    assert levels(viewer) == [1, 2, 3, 2]
    assert headset.frame.projection.views[0].rect == (1, 1, 38, 38)
    assert [each["level"] for each in headset.events("foveation")] == [1, 2, 3, 2]

    assert viewer.exit() == 0
    quality = read_report(data / "frame-meter.json")["quality"]
    assert (quality["level"], quality["changes"]) == (2, 4)


def test_a_fixed_quality_stays_and_no_foveation_makes_no_profile(launch_in_scene):
    viewer = launch_in_scene(settings={"adaptive": 0, "quality": 2}, **SLOW_DISPLAY)
    viewer.headset.pace(5)
    viewer.headset.frames(10)
    assert levels(viewer) == []
    assert viewer.headset.frame.projection.views[0].pixels == (38, 38)
    assert viewer.headset.calls()["xrCreateFoveationProfileFB"] == 0
