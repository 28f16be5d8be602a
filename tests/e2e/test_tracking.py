"""Heads and hands at the speeds that users move them, and what the runtimes vary: recentring,
canted displays, the eyes' distance, controllers put down for hands, the display's clock."""

import math
import re

import numpy as np
import pytest

from harness.geometry import Pose

BALL = (0, 1.6, -2)
BACK_TO_SCENE = 4
BEAM, CURSOR = (32, 512), (64, 64)  # the menu's pointer, in pixels

# A head turning to look about reaches 100 to 300 degrees a second: a sway of this many degrees
# to either side, once in this many seconds, peaks at 2 pi x 25 / 0.8, about 200 a second.
FAST_TURN = (0.02, 25, 0.8)


def orange(picture):
    red, green, blue = np.moveaxis(picture.astype(int), -1, 0)
    return (red > 120) & (red > green + 40) & (blue < 90)


def column_seen(picture, row):
    """The middle of the orange in one eye's picture, across the rows above `row`: the status
    panel hides the ball's lower part."""
    rows, columns = np.nonzero(orange(picture[:max(int(row), 0)]))
    assert rows.size, "the ball is not in sight"
    return columns.mean() + 0.5


def expected_at(eye, fov, size, point):
    """Where a point of the stage shows in an eye's picture, as a column and a row."""
    x, y, z = eye.from_stage(point)
    left, right, up, down = np.tan(fov)
    return ((x / -z - left) / (right - left) * size[0], (y / -z - up) / (down - up) * size[1])


def assert_ball_where_the_eyes_see_it(headset, point=BALL):
    """Each eye, at the frame's display time, sees the ball where it is: a picture drawn for
    another time shows it turned away."""
    picture = headset.capture()
    width, height = headset.eye_size
    for side, (eye, fov) in enumerate(headset.frame.eyes):
        column, row = expected_at(eye, fov, (width, height), point)
        shown = column_seen(picture[:, side * width:(side + 1) * width], row)
        assert shown == pytest.approx(column, abs=1.0), side


def test_a_head_that_turns_fast_sees_the_scene_where_it_is(launch_in_scene):
    viewer = launch_in_scene(eyes=(160, 160))
    headset = viewer.headset
    headset.sway(*FAST_TURN)
    # A few frames across the sway's fastest part; a frame lasts 1/90 s.
    for _ in range(4):
        headset.frames(7)
        assert_ball_where_the_eyes_see_it(headset)


def test_a_sweeping_controller_points_from_where_it_was_when_its_input_was_read(
        launch_in_scene):
    viewer = launch_in_scene()
    headset = viewer.headset
    viewer.menu.key()
    viewer.menu.point_at("Turn 45°")
    # About 170 degrees a second at its fastest, across the menu; a ray one frame old is off by
    # 2 degrees, some 3 cm on the page.
    headset.right.sway(0.03, 8, 0.3)
    drawn = 0
    for _ in range(30):
        headset.frames()
        frame = headset.frame
        beam, cursor, aim = frame.quad(*BEAM), frame.quad(*CURSOR), frame.aims.get(1)
        if beam and cursor and aim:
            drawn += 1
            assert np.allclose(beam.point(16, 512), aim.position, atol=0.002)
            along = np.subtract(cursor.pose.position, aim.position)
            assert np.linalg.norm(np.cross(along, aim.forward)) < 0.003
    assert drawn > 10


def test_a_recentred_stage_carries_the_scene_and_the_menu_with_it(launch_in_scene):
    viewer = launch_in_scene(eyes=(160, 160))
    headset = viewer.headset
    # The stage turns a quarter to the left about its origin: what lay ahead now lies left.
    origin = Pose.at(0, 0, 0, 90)
    headset.recentre("STAGE", origin)
    headset.frames(2)
    assert viewer.logged("Reference space 3 is changing (recentre or new boundary)")
    ball = tuple(origin.to_stage(BALL))
    headset.look_at(ball)
    headset.frames(2)
    assert_ball_where_the_eyes_see_it(headset, ball)

    viewer.menu.key()
    assert viewer.menu.press("Back to the scene") == BACK_TO_SCENE


def test_canted_eyes_that_move_apart_see_the_scene_where_it_is(launch_in_scene):
    viewer = launch_in_scene(eyes=(160, 160))
    headset = viewer.headset
    for distance, cant in [(0.064, 10), (0.072, 10), (0.058, 0)]:
        headset.set_eyes(distance, cant)
        headset.frames(2)
        assert_ball_where_the_eyes_see_it(headset)
        left, right = (eye for eye, _ in headset.frame.eyes)
        assert math.dist(left.position, right.position) == pytest.approx(distance, abs=1e-4)


def test_controllers_put_down_for_hands_and_taken_up_again_work_the_menu(launch_in_scene):
    viewer = launch_in_scene()
    headset = viewer.headset
    for pointer, profile in [(headset.right, None), (headset.right_hand, None),
                             (headset.right, "index")]:
        if profile:
            headset.set_profile(profile)
        headset.post("profile-changed")
        viewer.menu.key(headset.left_hand if pointer is headset.right_hand else pointer)
        assert viewer.menu.press("Back to the scene", pointer) == BACK_TO_SCENE
        if pointer is headset.right:
            headset.right.remove()
        else:
            pointer.remove()
            headset.left_hand.remove()
    assert len(viewer.logged("Screen 0 -> 8")) == 4


def test_the_display_clock_is_converted_at_the_time_given(launch):
    viewer = launch()
    # The frame meter asks how far ahead the display is once in 10 s; the headset's display is
    # two periods ahead of the moment that the viewer reads its clock, and the headset converts the
    # time a moment later: the sanitizers' build with the validation layers takes some tens of
    # microseconds over that, where a time converted at another moment than the one given is off
    # by milliseconds.
    viewer.headset.seconds(10.5)
    line = viewer.await_log(re.compile(r"Predicted display time is [\d.]+ ms after xrWaitFrame"))
    assert float(re.search(r"is ([\d.]+) ms", line)[1]) == pytest.approx(2000 / 90, abs=0.2)
