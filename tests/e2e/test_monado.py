"""The viewer on an OpenXR runtime that we didn't write."""

import numpy as np
import pytest

from harness import monado
from harness.build import VULKAN_VALIDATION
from harness.geometry import Pose
from harness.program import Program

from conftest import lacking

# Monado is a runtime of Linux.
pytestmark = pytest.mark.linux_only


@pytest.fixture(autouse=True)
def _monado_is_built():
    # A skip would pass in CI, and the viewer would never meet a runtime that we didn't write.
    if not monado.FOLDER.exists():
        lacking("scripts/setup monado has not run")


HAND = (0.2, 1.3, 0)


def differing(picture, expected):
    """The share of 12 x 12 blocks whose colours are not the same. Edges are filtered otherwise."""
    height, width, _ = picture.shape
    blocks = (picture - expected.astype(float)).reshape(height // 12, 12, width // 12, 12, 3)
    return (abs(blocks.mean(axis=(1, 3))).max(axis=2) > 20).mean()


def test_monado_shows_what_the_simulated_headset_shows_and_takes_a_press(
        launch_in_scene, build, ball, data, environment, programs, tmp_path):
    rehearsal = launch_in_scene(**monado.OPTICS)
    rehearsal.menu.key()
    aim = Pose.looking(HAND, rehearsal.menu.point_at("Back to the scene"))
    rehearsal.headset.right.place(aim)
    rehearsal.headset.frames()
    scene = rehearsal.headset.capture_eyes()
    menu = rehearsal.headset.capture(tmp_path / "simulated.png")
    assert rehearsal.exit() == 0
    assert differing(menu, scene) > 0.01

    settings = tmp_path / "settings.txt"
    settings.write_text("adaptive=0")  # a software compositor is never on time
    with monado.Monado() as runtime:
        variables = build.environment() | environment | runtime.environment | VULKAN_VALIDATION
        # Monado's client library leaks, and is unloaded before a suppression could name it.
        variables["LSAN_OPTIONS"] = "detect_leaks=0"
        viewer = Program(build.command("meridel-vr", [ball, "--data", data, "--config", settings]),
                         variables)
        programs.append(viewer)

        def await_log(text, since=0):
            runtime.wait_until(lambda: any(text in line for line in viewer.lines[since:]), text)

        def await_picture(expected, name):
            runtime.wait_until(
                lambda: differing(runtime.capture(tmp_path / name), expected) < 0.002, name)

        await_log("-> FOCUSED")
        await_log("Screen 0 -> 8")
        await_log("right hand tracked")  # the input has been read, so the click is a change
        runtime.hold(aim, stick_click=True)
        await_log("Screen 8 -> 0")
        runtime.hold(aim)
        await_picture(menu, "menu.png")

        mark = len(viewer.lines)
        runtime.hold(aim, trigger=True)
        await_log("Menu: button 4", mark)
        await_log("Screen 0 -> 8", mark)
        runtime.hold(aim)

        viewer.interrupt()
        assert viewer.wait(runtime.timeout) == 0
    assert viewer.findings() == []
    assert [line for line in viewer.lines if line.startswith(("error: ", "XR_ERROR"))] == []
