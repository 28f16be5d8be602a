"""Each kind of controller, and hands with and without the runtime's own aim."""

import pytest

from harness.headset import HAND_AIM, HAND_SOURCE, State
from harness.inputs import Hand

BACK_TO_SCENE = 4

# The head and the controllers, and so the hands, sway as a user's do.
pytestmark = pytest.mark.moving_head


@pytest.mark.parametrize("profile, menu_keys, other_keys", [
    ("touch", [("left", "menu"), ("right", "stick")], [("left", "stick")]),
    ("index", [("right", "stick")], [("left", "menu"), ("left", "stick")]),
    ("simple", [("left", "menu")], [("right", "menu"), ("right", "stick")]),
], ids=["touch", "index", "simple"])
def test_a_controller_opens_the_menu_and_presses_a_button(launch_in_scene, profile, menu_keys,
                                                          other_keys):
    viewer = launch_in_scene(profile=profile)
    headset = viewer.headset
    for side, control in other_keys:
        getattr(headset, side).click(control)
    assert not viewer.logged("Screen 8 -> 0")

    for side, _ in menu_keys:
        controller = getattr(headset, side)
        viewer.menu.key(controller)
        headset.take_pulses()
        assert viewer.menu.press("Back to the scene", controller) == BACK_TO_SCENE
        assert headset.take_pulses()[-1] == (side, 0.03, 0.6)
    assert len(viewer.logged("Screen 8 -> 0")) == len(menu_keys)


def test_a_controller_without_focus_or_pose_presses_nothing(launch_in_scene):
    viewer = launch_in_scene()
    headset = viewer.headset
    viewer.menu.key()
    viewer.menu.point_at("Back to the scene")

    headset.go_to(State.VISIBLE)
    headset.right.click()
    headset.go_to(State.FOCUSED)
    headset.right.lose_tracking()
    headset.right.click()
    assert not viewer.logged("Menu: button")

    # A trigger that is held presses once.
    viewer.menu.point_at("Turn 45°")
    headset.right.press()
    headset.frames(5)
    assert len(viewer.logged("Menu: button")) == 1


# What isn't valid of a pose is where it was last known, or zeros; never the true pose.
@pytest.mark.parametrize("untracked", ["last", "zeros"])
def test_a_pointer_goes_by_each_flag_of_its_pose_and_each_joint_that_it_uses(launch_in_scene,
                                                                              untracked):
    viewer = launch_in_scene(untracked=untracked)
    headset = viewer.headset
    viewer.menu.key()

    # A pose that is valid but not tracked is the runtime's estimate, and points; an orientation
    # without a position doesn't, though where it was last known it still aims at the button.
    viewer.menu.point_at("Turn 45°")
    headset.right.track("orientation")
    headset.right.click()
    assert not viewer.logged("Menu: button")
    headset.right.track("inferred")
    headset.right.click()
    assert len(viewer.logged("Menu: button")) == 1

    # Only a joint that the pinch, the ray and the palm don't use may be lost. The button goes on
    # to the next angle.
    hand = headset.right_hand
    headset.right.remove()
    viewer.menu.point_at("Turn 30°", hand)
    presses = []
    for joint in (Hand.THUMB_TIP, Hand.INDEX_TIP, Hand.MIDDLE_TIP, Hand.INDEX_PROXIMAL, Hand.PALM,
                  Hand.RING_TIP):
        hand.lose_joints(joint)
        hand.click()
        presses.append(len(viewer.logged("Menu: button")))
    assert presses == [1, 1, 1, 1, 1, 2]


@pytest.mark.parametrize("offer, source", [([HAND_AIM], HAND_AIM), ([], "from the joints")],
                         ids=["aim", "joints"])
def test_hands_turn_open_the_menu_and_pinch_a_button(launch_in_scene, offer, source):
    viewer = launch_in_scene(offer=offer)
    headset = viewer.headset
    left, right = headset.left_hand, headset.right_hand
    assert viewer.logged(f"Hands: tracking ready ({source})")

    # Turns are at least 0.35 s of display time apart.
    right.click("middle")
    right.click("middle")
    left.click("middle")
    headset.frames(32)
    right.click("middle")
    assert viewer.logged("Hands: turn") == [f"Hands: turn {side}"
                                            for side in ("right", "left", "right")]

    # Only the left hand has the menu gesture.
    right.turn_palm(True)
    right.click()
    right.turn_palm(False)
    assert not viewer.logged("Hands: menu gesture")
    viewer.menu.key(left)
    assert viewer.logged("Hands: menu gesture") == ["Hands: menu gesture on the left hand"]
    left.remove()

    # A pinch counts from 0.85, and lasts down to 0.5.
    viewer.menu.point_at("Turn 45°", right)
    presses = []
    for strength in (0.8, 0.9, 0.6, 0.9, 0.4, 0.9):
        right.press(strength=strength)
        headset.frames()
        presses.append(len(viewer.logged("Menu: button")))
    assert presses == [0, 1, 1, 1, 1, 2]
    assert headset.take_pulses() == []


def test_a_hand_whose_own_aim_is_not_valid_points_at_nothing(launch_in_scene):
    viewer = launch_in_scene(offer=[HAND_AIM])
    headset = viewer.headset
    hand = headset.right_hand
    viewer.menu.key(headset.left_hand)
    headset.left_hand.remove()

    # The joints are still tracked, but the runtime's aim is where it was last valid: on the
    # button.
    viewer.menu.point_at("Turn 45°", hand)
    hand.track_aim(False)
    hand.click()
    headset.frames(30)
    hand.click()
    assert not viewer.logged("Menu: button")

    hand.track_aim(True)
    hand.click()
    assert len(viewer.logged("Menu: button")) == 1


def test_a_hand_that_holds_a_controller_makes_no_gestures(launch_in_scene):
    viewer = launch_in_scene(offer=[HAND_SOURCE])
    headset = viewer.headset
    headset.right.press("squeeze")
    headset.right_hand.click("middle")
    assert not viewer.logged("Hands: turn")

    headset.right.remove()
    headset.right_hand.click("middle")
    assert viewer.logged("Hands: turn right")


def test_hands_work_the_menu_when_the_controllers_cannot(launch, ball):
    viewer = launch(ball, focus=False)
    viewer.headset.fail("xrAttachSessionActionSets")
    viewer.await_log("Screen 0 -> 8")
    viewer.headset.go_to(State.FOCUSED)
    assert viewer.logged("warning: No controller input: only hands can use the menu")
    viewer.menu.key(viewer.headset.left_hand)
    assert viewer.menu.press("Back to the scene", viewer.headset.left_hand) == BACK_TO_SCENE
