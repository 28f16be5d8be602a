"""From the command line to the first frame, and every way of not getting there."""

import pytest

from harness.headset import VULKAN, State


def test_the_command_line_is_answered_without_a_headset(launch, tmp_path):
    (tmp_path / "file").touch()
    for arguments, code, out, err in [
        (["--help"], 0, "meridel-vr [scene] [options]", ""),
        (["--größe"], 2, "meridel-vr [scene] [options]", 'Don\'t know "--größe".'),
        (["no such/scene"], 2, "", '"no such/scene" isn\'t a file here, a Lookfar link'),
        (["--data", tmp_path / "file/data"], 1, "", "Can't make "),
    ]:
        viewer = launch(*arguments, focus=False)
        assert viewer.await_end() == code
        assert out in viewer.stdout and err in viewer.stderr


def test_without_a_runtime_the_user_is_told_what_to_install(launch):
    unloadable = launch(focus=False, env={"MERIDEL_HEADSET_PORT": None})
    assert unloadable.await_end() == 1
    assert unloadable.logged("to show the scene with (-51: the OpenXR runtime didn't load (")
    assert unloadable.logged("headset.json)).")
    assert unloadable.logged("Install and start Meta Quest Link")

    no_vulkan = launch(focus=False, without=[VULKAN])
    assert no_vulkan.await_end() == 1
    assert no_vulkan.logged("(-9: the OpenXR runtime can't draw with Vulkan).")


def test_a_headset_that_comes_late_is_waited_for(launch):
    viewer = launch(focus=False)
    viewer.headset.fail("xrGetSystem", "XR_ERROR_FORM_FACTOR_UNAVAILABLE", times=2)
    viewer.headset.go_to(State.FOCUSED)
    assert viewer.stdout.count("Waiting for the headset: put it on") == 1


def test_ctrl_c_ends_the_wait_for_a_headset(launch):
    viewer = launch(focus=False)
    viewer.headset.fail("xrGetSystem", "XR_ERROR_FORM_FACTOR_UNAVAILABLE")
    viewer.await_log("Waiting for the headset")
    viewer.interrupt()
    assert viewer.await_end() == 0


def assert_start_fails(viewer, message):
    assert viewer.await_end() == 1
    assert viewer.logged("error: " + message)
    assert viewer.logged("The headset couldn't start the viewer; ")
    assert viewer.logged("Meridel VR closed")


# Each call, and how often it works first: the probe for a headset makes some of them too.
@pytest.mark.parametrize("call, after", [
    ("xrCreateInstance", 1), ("xrGetSystem", 1), ("xrEnumerateViewConfigurationViews", 1),
    ("xrGetVulkanGraphicsRequirements2KHR", 0), ("xrCreateVulkanInstanceKHR", 0),
    ("xrGetVulkanGraphicsDevice2KHR", 0), ("xrCreateVulkanDeviceKHR", 0), ("xrCreateSession", 0),
    ("xrEnumerateReferenceSpaces", 0), ("xrCreateReferenceSpace", 1),
    ("xrEnumerateSwapchainFormats", 0), ("xrEnumerateSwapchainImages", 0),
])
def test_a_failed_openxr_step_is_named_and_leaks_nothing(launch, build, call, after):
    viewer = launch(focus=False, vulkan_faults=not build.windows)
    viewer.headset.fail(call, after=after)
    assert_start_fails(viewer, call)


@pytest.mark.parametrize("headset, message", [
    ({"withhold": ["xrCreateVulkanDeviceKHR"]}, "xrCreateVulkanDeviceKHR failed"),
    ({"views": 1}, "Expected 2 stereo views, got 1"),
    ({"formats": []}, "The runtime offers no swapchain formats"),
    ({"refuse": ["eyes"]}, "The runtime accepted no swapchain configuration"),
], ids=["function", "views", "formats", "swapchain"])
def test_an_unfit_runtime_is_explained(launch, headset, message):
    assert_start_fails(launch(focus=False, **headset), message)


# Vulkan's calls are failed by the runtime preloaded in front of the loader, on Linux alone.
@pytest.mark.linux_only
@pytest.mark.parametrize("call, after", [
    ("vkCreateInstance", 0), ("vkCreateDevice", 0), ("vkCreateImageView", 1),
    ("vkCreateCommandPool", 0), ("vkAllocateCommandBuffers", 0), ("vkCreateFence", 2),
])
def test_a_failed_vulkan_step_is_named_and_leaks_nothing(launch, call, after):
    viewer = launch(focus=False, vulkan_faults=True)
    viewer.headset.fail(call, -2, after=after)
    assert_start_fails(viewer, f"{call} failed: VkResult -2")


def test_a_runtime_with_nothing_optional_still_shows_the_scene(launch_in_scene, data):
    viewer = launch_in_scene(extensions=[VULKAN], spaces=["VIEW", "LOCAL"],
                             blend_modes=["ADDITIVE"])
    assert len(viewer.logged(" is not offered")) == 5
    for warning in ["Fixed foveation unavailable", "Hands: XR_EXT_hand_tracking missing",
                    "OPAQUE blending not offered; using mode 2", "App space LOCAL",
                    "No XR_FB_display_refresh_rate"]:
        assert viewer.logged("warning: " + warning)
    assert viewer.headset.frame.projection


@pytest.mark.parametrize("scale", ["inf", "1e30"])
def test_any_scale_gives_an_eye_size_that_the_runtime_takes(launch, scale):
    viewer = launch("--scale", scale, max_eyes=(200, 150))
    assert [view.pixels for view in viewer.headset.frame.projection.views] == [(200, 150)] * 2
