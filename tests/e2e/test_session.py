"""The session's states, its events, and frames whose calls fail."""

import os
import random
import re
import signal
import threading
import time
from pathlib import Path

import numpy as np
import pytest

from gallery import faults
from harness.headset import BOUNDARY, HAND_AIM, State
from harness.preview import SCENE_SHOWN
from harness.splats import write_splats
from harness.viewer import read_report


UP = ["READY", "SYNCHRONIZED", "VISIBLE", "FOCUSED"]
DOWN = ["VISIBLE", "SYNCHRONIZED", "STOPPING", "IDLE"]
BALL = (230, 120, 20)


def test_a_session_runs_stops_runs_again_and_exits(launch, data):
    viewer = launch(scripted_times=True)  # the meter's sum of intervals is the same in every run
    headset = viewer.headset
    headset.frames(5)
    assert headset.frame.projection

    headset.go_to(State.SYNCHRONIZED)
    assert headset.frame.layers == []
    headset.go_to(State.IDLE)
    assert read_report(data / "frame-meter.json")["eyeViewport"] == {"width": 128, "height": 128}
    (data / "frame-meter.json").unlink()

    headset.go_to(State.FOCUSED)
    headset.frames(5)
    assert headset.frame.projection
    assert [(each["domain"], each["level"]) for each in headset.events("performance")] == \
        [(1, 50), (2, 50)] * 2
    assert viewer.exit() == 0

    states = ["IDLE", *UP, *DOWN, *UP, *DOWN, "EXITING"]
    log = (data / "meridel-vr.log").read_text("utf-8")
    assert re.findall(r"^[\d:.]{12} I Session \w+ -> (\w+)$", log, re.MULTILINE) == states
    assert f"files in {viewer.build.path(data)}\n" in log and log.endswith("Meridel VR closed\n")

    report = read_report(data / "frame-meter.json")
    assert list(report) == ["runtime", "graphicsBackend", "sortMode", "refreshRateHz",
                            "eyeViewport", "splatCount", "meter", "frameCost", "quality",
                            "timeline"]
    assert report["refreshRateHz"] == 90
    # Five intervals and four: neither the time without the focus nor the stop is one.
    assert report["meter"]["warmupMs"] == pytest.approx(9 * 1000 / 90, abs=0.01)
    assert not list(data.glob("*.tmp"))


# A system menu over the viewer leaves the session VISIBLE: its layers are still shown, under the
# runtime's own, but the controllers belong to the runtime until the focus comes back.
@pytest.mark.parametrize("in_scene, label", [(True, "Back to the scene"), (False, "Try again")],
                         ids=["scene", "ring"])
def test_without_the_focus_the_world_is_drawn_and_the_controllers_are_left_alone(
        launch, ball, in_scene, label):
    viewer = launch(ball) if in_scene else launch()
    headset, menu = viewer.headset, viewer.menu
    if in_scene:
        viewer.await_log("Screen 0 -> 8")
        menu.key()
    menu.point_at(label)
    headset.take_pulses()

    headset.go_to(State.VISIBLE)
    mark = viewer.mark()
    headset.right.click()
    headset.left.click("menu")
    headset.right.click("stick")
    assert not viewer.logged("Menu: button", mark) and not viewer.logged("Screen ", mark)
    assert not headset.take_pulses()
    assert headset.frame.projection and menu.shows(label)
    if in_scene:
        # Frames are drawn for the head's pose of the moment, not shown again.
        assert np.allclose(headset.capture_eyes()[64, 65], BALL, atol=4)
        headset.place_head(0, 1.6, 0, yaw=90)
        headset.frames()
        assert not np.allclose(headset.capture_eyes()[64, 65], BALL, atol=40)
        headset.place_head(0, 1.6, 0)

    headset.go_to(State.FOCUSED)
    menu.press(label)
    assert len(viewer.logged("Menu: button", mark)) == 1


# A runtime withholds the hands from a session without the focus, as it does the controllers, or
# may go on reporting them; either way the viewer leaves them alone until the focus comes back.
@pytest.mark.parametrize("reported", [False, True], ids=["withheld", "reported"])
@pytest.mark.parametrize("offer", [[], [HAND_AIM]], ids=["joints", "aim"])
def test_without_the_focus_the_hands_are_left_alone(launch_in_scene, offer, reported):
    viewer = launch_in_scene(offer=offer)
    headset, menu = viewer.headset, viewer.menu
    left, right = headset.left_hand, headset.right_hand
    headset.report_hands_unfocused(reported)
    menu.key(left)
    menu.point_at("Back to the scene", right)

    headset.go_to(State.VISIBLE)
    mark = viewer.mark()
    right.click()
    right.click("middle")
    left.turn_palm(True)
    left.click()
    left.turn_palm(False)
    headset.frames(5)
    assert not viewer.logged(re.compile("Menu: button|Screen |Hands: (turn|menu)"), mark)
    assert menu.shows("Back to the scene")

    headset.go_to(State.FOCUSED)
    right.click("middle")
    assert viewer.logged("Hands: turn", mark) == ["Hands: turn right"]
    assert menu.press("Back to the scene", right) == 4
    viewer.await_log("Screen 0 -> 8", mark)


@pytest.mark.parametrize("how", ["interrupt", "close_console"])
def test_the_console_ends_the_viewer_in_order(launch, data, how):
    viewer = launch()
    getattr(viewer, how)()
    assert viewer.await_end() == 0
    assert viewer.logged("Meridel VR closed")
    assert read_report(data / "frame-meter.json")


@pytest.mark.parametrize("lose, message", [
    (lambda headset: headset.send("goal", int(State.LOSS_PENDING)), "FOCUSED -> LOSS_PENDING"),
    (lambda headset: headset.post("instance-loss"), "OpenXR instance loss pending"),
    (lambda headset: headset.fail("xrPollEvent"), "xrPollEvent failed: XR_ERROR_RUNTIME_FAILURE"),
    (lambda headset: headset.fail("xrWaitFrame", "XR_ERROR_SESSION_LOST"), "xrWaitFrame failed"),
    (lambda headset: headset.fail("xrBeginFrame", "XR_ERROR_INSTANCE_LOST"), "xrBeginFrame failed"),
], ids=["loss-pending", "instance-loss", "poll", "session-lost", "instance-lost"])
def test_a_lost_runtime_ends_the_viewer_with_one_message(launch, lose, message):
    viewer = launch()
    lose(viewer.headset)
    assert viewer.await_end() == 0
    assert len(viewer.logged(message)) == 1


@pytest.mark.parametrize("what, call, panel", [
    ("session", None, False), ("session", "xrSyncActions", False),
    ("session", "xrWaitFrame", False), ("session", "xrLocateViews", False),
    ("session", "xrWaitSwapchainImage", False), ("session", "xrReleaseSwapchainImage", False),
    ("session", "xrEndFrame", False), ("session", "xrAcquireSwapchainImage", True),
    ("session", "xrReleaseSwapchainImage", True), ("instance", "xrBeginFrame", False),
    ("instance", "xrWaitSwapchainImage", True),
], ids=lambda value: {True: "panel", False: "eyes"}.get(value, value))
def test_a_session_or_instance_lost_mid_frame_ends_the_viewer_cleanly(launch_in_scene, what,
                                                                        call, panel):
    viewer = launch_in_scene()
    viewer.menu.key()
    viewer.menu.point_at("Turn 45°")
    viewer.headset.lose(what, call, panel=panel)
    # The press paints the menu's page anew, which a panel's swapchain takes.
    viewer.headset.right.press()
    assert viewer.await_end() == 0
    lost = "FOCUSED -> LOSS_PENDING" if what == "session" else "OpenXR instance loss pending"
    assert len(viewer.logged(lost)) == 1
    assert viewer.logged("Meridel VR closed")


# Vulkan's calls are failed by the runtime preloaded in front of the loader, on Linux alone.
@pytest.mark.linux_only
def test_a_lost_device_ends_the_viewer(launch_in_scene):
    viewer = launch_in_scene(vulkan_faults=True)
    viewer.headset.fail("vkQueueSubmit", -4)
    assert viewer.await_end() == 0
    assert viewer.logged("vkQueueSubmit failed: VkResult -4")


def test_frames_go_on_after_any_of_their_calls_has_failed(launch_in_scene):
    # The headset finds a second wait before a begin, and an image that stays acquired.
    viewer = launch_in_scene(refuse=["panels"])
    headset = viewer.headset
    picture = headset.capture_eyes()
    for call in ["xrWaitFrame", "xrBeginFrame", "xrLocateViews", "xrAcquireSwapchainImage",
                 "xrWaitSwapchainImage", "xrEndFrame"]:
        headset.fail(call, times=2)
        headset.frames(4)
        assert len(viewer.logged(f"error: {call} failed: XR_ERROR_RUNTIME_FAILURE")) == 2
        assert (headset.capture_eyes() == picture).all()

    headset.track_head(False)
    headset.frames(2)
    assert not headset.frame.projection


def test_the_eyes_are_drawn_from_a_head_whose_position_and_orientation_are_valid(launch_in_scene):
    viewer = launch_in_scene()
    headset = viewer.headset
    # A pose that is valid but not tracked is the runtime's estimate, and good enough.
    for tracking, drawn in [("orientation", False), ("inferred", True), ("none", False),
                            ("full", True)]:
        headset.track_head(tracking)
        headset.frames(2)
        assert bool(headset.frame.projection) == drawn, tracking
        if drawn:
            assert np.allclose(headset.capture_eyes()[64, 65], (230, 120, 20), atol=4), tracking


def test_time_without_a_projection_layer_is_not_measured_as_a_frame(launch, data):
    viewer = launch(scripted_times=True)
    headset = viewer.headset
    headset.frames(2)
    headset.track_head(False)
    headset.stall(900)
    headset.frames(2)
    headset.track_head(True)
    headset.frames(3)
    assert viewer.exit() == 0
    assert read_report(data / "frame-meter.json")["meter"]["warmupMs"] == \
        pytest.approx(4 * 1000 / 90, abs=0.01)


def test_a_display_that_keeps_to_the_clock_shows_the_viewer_its_own_slow_frames(launch_in_scene):
    # No turn of the main loop fits in the 2 ms of a display at 500 Hz.
    viewer = launch_in_scene(rates=[500])
    headset = viewer.headset
    headset.keep_pace(False)
    start, since = headset.frame.time, headset.frame_count
    headset.frames(10)
    assert headset.frame.time - start > 10 * 2_000_000
    assert viewer.await_log("Slow frame: display skipped ")
    late = headset.late_frames(since)
    assert {"wait", "end"} <= {each["at"] for each in late}
    assert all(each["milliseconds"] > 0 for each in late)


@pytest.mark.alone  # a full machine ends honest frames late too, as a busy PC would
def test_a_scene_on_view_keeps_the_display_s_pace(launch_in_scene):
    # Twelve seconds at 90 Hz, every frame judged: a viewer that misses every 30th refresh, a
    # judder three times a second, has 36 late, more than the build's honest frames need; one
    # that misses a few in a row, a hitch, fails however rare that is.
    viewer = launch_in_scene()
    headset = viewer.headset
    headset.keep_pace()
    headset.frames(1080)
    headset.wait_until(lambda: headset.pace_kept()[1] >= 1080, "the judgement of 1080 frames")
    headset.check_pace()


@pytest.mark.alone
def test_a_scene_that_opens_on_view_keeps_the_display_s_pace(launch, gallery, tmp_path):
    # The scene comes while the session shows the home ring, every frame judged: a run of late
    # frames as it is handed to the frame thread and first drawn fails, as does a stall of a
    # frame that the opening holds up.
    splats = [((x * 0.05 - 1.6, 1.6 + y * 0.05 - 0.8, -2.5), 0.03, (40 * (x % 6), 8 * y, 200))
              for x in range(64) for y in range(32)]
    gallery.add_scene("a-scene-0001", write_splats(tmp_path / "wall.splat", *splats), {})
    stall = gallery.route("/files/*", faults.Stall())
    viewer = launch("a-scene-0001")
    headset = viewer.headset
    headset.wait_until(stall.reached.is_set, "the scene's download")
    headset.keep_pace()
    headset.frames(90)  # a second at home
    stall.release()
    viewer.await_log("Lookfar scene uploaded")
    viewer.await_log(SCENE_SHOWN)
    headset.frames(540)
    headset.wait_until(lambda: headset.pace_kept()[1] >= 540, "the judgement of 540 frames")
    headset.check_pace()


def viewer_process(data):
    """The id of the process that runs the viewer whose data folder this is: under Wine too,
    where the process started is Wine's."""
    for entry in Path("/proc").iterdir():
        try:
            arguments = (entry / "cmdline").read_bytes().decode(errors="replace").split("\0")
        except OSError:
            continue
        if Path(arguments[0]).stem == "meridel-vr" and data.parent.name in " ".join(arguments):
            return int(entry.name)
    raise AssertionError("the viewer's process isn't running")


@pytest.mark.alone  # between the stalls its frames keep the pace
def test_the_frames_that_stalls_of_the_machine_s_make_late_are_put_down_to_the_machine(
        launch_in_scene, data):
    # The whole viewer stands still for 30 ms, some 350 times, as when the machine takes its
    # processors away. Every refresh that this makes it miss is the machine's, however a stall
    # falls on the viewer's threads and the headset's: before a wait returns or while the frame
    # thread works, before the headset's probe has woken from it or after the viewer has gone on
    # into a pause of the driver's. Where one were the viewer's, a busy machine would fail it;
    # its own frames between the stalls are judged as in the other pace tests.
    viewer = launch_in_scene()
    headset = viewer.headset
    process = viewer_process(data)
    done = threading.Event()

    def stall():
        spacing = random.Random(34)
        while not done.wait(spacing.uniform(0.02, 0.04)):
            os.kill(process, signal.SIGSTOP)
            try:
                time.sleep(0.03)  # the stall itself
            finally:
                os.kill(process, signal.SIGCONT)

    headset.keep_pace()
    staller = threading.Thread(target=stall)
    staller.start()
    try:
        headset.frames(1080)
    finally:
        done.set()
        staller.join()
    headset.wait_until(lambda: headset.pace_kept()[1] >= 1080, "the judgement of 1080 frames")
    assert len(headset.machine_stalls()) > 300
    headset.check_pace(stalled_on_purpose=True)
    # A stall that the probe missed makes two frames late, its own and the next: one alone is
    # the viewer's own, as in the other pace tests.
    assert headset.pace_kept()[0] <= 1, "frames that the stalls made late were the viewer's"
    headset.keep_pace(False)  # judged once


@pytest.mark.parametrize("state", [State.FOCUSED, State.VISIBLE], ids=["focused", "visible"])
def test_a_frame_that_should_not_be_rendered_is_ended_with_no_layers(launch_in_scene, state):
    viewer = launch_in_scene()
    headset, menu = viewer.headset, viewer.menu
    menu.key()
    menu.await_text("Back to the scene")
    headset.go_to(state)
    eyes = headset.frame.projection.views[0].swapchain.id

    def uploads():
        return {chain.id: chain.uploads for chain in headset.swapchains()}[eyes]

    drawn = uploads()
    headset.withhold_render(4)
    for _ in range(4):
        headset.frames()
        assert headset.frame.layers == []
    assert uploads() == drawn, "the eyes were drawn for a frame that isn't shown"

    headset.frames()
    assert headset.frame.projection and menu.shows("Back to the scene")
    assert np.allclose(headset.capture_eyes()[64, 65], BALL, atol=4)


def test_a_refresh_rate_that_the_runtime_changes_is_the_period_that_frames_are_measured_by(
        launch, data):
    # The meter's sums are checked against display times that the test gives.
    viewer = launch(rates=(90, 60), scripted_times=True)
    headset = viewer.headset
    headset.set_rate(60)
    viewer.await_log("Refresh rate 90 -> 60 Hz")
    # Five seconds of display time warm the meter up, then a few frames are measured.
    headset.frames(320)
    assert viewer.exit() == 0
    report = read_report(data / "frame-meter.json")
    assert report["refreshRateHz"] == 60
    meter = report["meter"]
    assert meter["observedRatesHz"] == [60]
    assert meter["intervalMs"]["avg"] == pytest.approx(1000 / 60, abs=0.01)
    # One frame each refresh at 60 Hz misses none of the display's refreshes; reckoned by the
    # old period, each would miss one.
    seconds = report["timeline"]["seconds"]
    assert sum(frames for _, frames, _, _ in seconds) > 300
    assert [missed for _, _, missed, _ in seconds] == [0] * len(seconds)


def test_a_refresh_rate_that_the_runtime_changes_is_followed_on_the_display_s_clock(launch, data):
    # Display times come from the headset's clock, so a busy machine may skip refreshes: each
    # interval is a whole number of the display's period, and the viewer must count as missed
    # exactly the refreshes that its intervals skipped. By the old period, each 60 Hz one would
    # miss one.
    viewer = launch(rates=(90, 60), focus=False)
    headset = viewer.headset
    headset.go_to(State.FOCUSED)
    times, rates = [headset.frame.time], []

    def run(seconds, hertz):
        end = times[-1] + seconds * 1e9
        while times[-1] < end:
            count = headset.frame_count
            headset.frames()
            assert headset.frame_count == count + 1
            times.append(headset.frame.time)
            rates.append(hertz)

    run(0.5, 90)
    headset.set_rate(60)
    # Five seconds of display time warm the meter up, then a few frames are measured.
    run(5.5, 60)
    assert viewer.logged("Refresh rate 90 -> 60 Hz")
    assert viewer.exit() == 0

    report = read_report(data / "frame-meter.json")
    assert report["refreshRateHz"] == 60
    assert report["meter"]["observedRatesHz"] == [60]
    seconds = report["timeline"]["seconds"]
    sampled = sum(frames for _, frames, _, _ in seconds)
    # The first frames with the focus start the viewer's intervals.
    assert len(times) - 3 <= sampled < len(times)
    skipped = [round((later - earlier) * hertz / 1e9) - 1
               for earlier, later, hertz in zip(times, times[1:], rates)]
    assert sum(missed for _, _, missed, _ in seconds) == sum(skipped[-sampled:])


def test_a_report_that_cannot_be_written_leaves_the_old_one(launch, data):
    (data / "frame-meter.json").write_text("old")
    (data / "frame-meter.json.tmp").mkdir()
    viewer = launch()
    assert viewer.exit() == 0
    assert viewer.logged("warning: Can't write ")
    assert (data / "frame-meter.json").read_text() == "old"


def test_events_are_logged_and_a_hidden_boundary_is_asked_back(launch):
    viewer = launch("--hz", 120, offer=[BOUNDARY])
    headset = viewer.headset
    assert viewer.logged("Requested 120 Hz") and viewer.logged("Refresh rate 90 -> 120 Hz")

    mark = viewer.mark()
    headset.post("events-lost", 7)
    headset.post("profile-changed")
    headset.post("recentre", 3)
    headset.post("performance", 2, 3, 0, 25)
    headset.post("boundary", 2)
    headset.fail("xrRequestBoundaryVisibilityMETA", 1000528000, times=1)  # not allowed just now
    headset.frames()
    assert viewer.logged(re.compile("events|Reference space|Performance|oundary"), mark) == [
        "warning: 7 OpenXR events lost",
        "Reference space 3 is changing (recentre or new boundary)",
        "warning: Performance notification: domain 2, subdomain 3, level 0 -> 25",
        "Boundary hidden (passthrough is showing)"]
    viewer.await_log("Asked to show the boundary")
    assert [each["visibility"] for each in headset.events("boundary")] == [1]
