"""The user's controllers and hands. A change reaches the viewer in its next frame."""

import numpy as np

from harness.geometry import Pose, unit

SIDES = ("left", "right")

# OpenXR's location flags: orientation and position valid, then tracked.
TRACKING = {"full": 0xF, "inferred": 0x3, "orientation": 0x5, "none": 0}

PROFILES = {
    "touch": "/interaction_profiles/oculus/touch_controller",
    "index": "/interaction_profiles/valve/index_controller",
    "simple": "/interaction_profiles/khr/simple_controller",
}

# What each control is called on the three kinds of controller.
CONTROLS = {
    "trigger": ("trigger/value", "trigger/click", "select/click"),
    "squeeze": ("squeeze/value",),
    "stick": ("thumbstick/click",),
    **{name: (f"{name}/click",) for name in ("menu", "a", "b", "x", "y")},
}


class _Pointer:
    def __init__(self, headset, side):
        self._headset = headset
        self._side = side
        self._outward = -1 if side == 0 else 1
        self.pose = None

    def _beside_head(self, outward, down):
        head = self._headset.head
        return head.position + unit(head.right * (1, 0, 1)) * outward * self._outward - (0, down, 0)

    def _ahead(self):
        return self._headset.head.to_stage([0, 0, -10])

    def sway(self, metres, degrees, seconds, phase=0.0):
        """Sways about where it is placed, over display time; a hand with its controller."""
        self._headset.send("controller-motion", self._side, metres, degrees, seconds, phase)

    def click(self, *control):
        """Presses and releases, with a frame before, between and after."""
        if not self.pose:
            self.point_at(self._ahead())
        self._headset.frames()
        self.press(*control)
        self._headset.frames()
        self.release(*control)
        self._headset.frames()


class Controller(_Pointer):
    """Switched off until it is first placed or used."""

    def place(self, pose):
        self.pose = pose
        self._headset.send("controller", self._side, 1, *pose.numbers())

    def point_at(self, target, origin=None):
        """Aims at a point of the stage, by default from beside the chest."""
        origin = self._beside_head(0.2, 0.3) if origin is None else origin
        self.place(Pose.looking(origin, target))

    def lose_tracking(self):
        """Keeps the buttons working without a pose."""
        self._headset.send("controller", self._side, 1)

    def track(self, tracking):
        """One of TRACKING's names: "inferred" is valid without being tracked, "orientation" has
        no position."""
        self._headset.send("controller-tracking", self._side, TRACKING[tracking])

    def remove(self):
        self.pose = None
        self._headset.send("controller", self._side, 0)

    def press(self, control="trigger", value=1.0):
        for path in CONTROLS[control]:
            self._set(path, value, 0)

    def release(self, control="trigger"):
        self.press(control, 0.0)

    def stick(self, x, y):
        self._set("thumbstick", x, y)

    def _set(self, path, x, y):
        if not self.pose:
            self.point_at(self._ahead())
        self._headset.send("input", self._side, "/input/" + path, x, y)


class Hand(_Pointer):
    """Out of sight until it is first placed or used. Its joints and its aim always agree."""

    JOINT_COUNT = 26
    PALM, THUMB_TIP, INDEX_PROXIMAL, INDEX_TIP, MIDDLE_TIP, RING_TIP = 0, 5, 7, 10, 15, 20
    AIM_VALID, INDEX_PINCHING, MIDDLE_PINCHING, SYSTEM_GESTURE, MENU_PRESSED = 3, 4, 8, 0x40, 0x100

    def __init__(self, headset, side):
        super().__init__(headset, side)
        self._pinches = {"index": 0.0, "middle": 0.0}
        self._palm_to_face = False
        self._lost = set()
        self._aim_valid = True

    def point_at(self, target):
        """Reaches from the shoulder toward a point of the stage."""
        shoulder = self._beside_head(0.17, 0.15)
        self.pose = Pose.looking(shoulder + unit(np.subtract(target, shoulder)) * 0.3, target)
        self._update()

    def remove(self):
        self.pose = None
        self._headset.send("hand", self._side)

    def press(self, finger="index", strength=1.0):
        """Pinches the thumb and the "index" or the "middle" finger."""
        self._pinches[finger] = strength
        self._update()

    def release(self, finger="index"):
        self.press(finger, 0.0)

    def lose_joints(self, *joints):
        """Those joints are neither valid nor tracked from now on; with none, all come back."""
        self._lost = set(joints)
        self._update()

    def track_aim(self, valid):
        """Whether the runtime's own aim is valid; the joints go on being tracked. An aim that
        isn't valid is answered as where it was last valid."""
        self._aim_valid = valid
        self._update()

    def turn_palm(self, to_face):
        """With the left palm turned to the face, a pinch is the menu gesture."""
        self._palm_to_face = to_face
        self._update()

    def _update(self):
        if not self.pose:
            return self.point_at(self._ahead())
        joints = [number for joint in self._joints() for number in joint.numbers()]
        flags = [TRACKING["none" if joint in self._lost else "full"]
                 for joint in range(self.JOINT_COUNT)]
        self._headset.send("hand", self._side, self._status(), *self._pinches.values(),
                           *self.pose.numbers(), *joints, *flags)

    def _status(self):
        index, middle = (strength >= 1 for strength in self._pinches.values())
        menu = self._palm_to_face and index and self._side == 0
        return (self.AIM_VALID * self._aim_valid | self.INDEX_PINCHING * index |
                self.MIDDLE_PINCHING * middle | self.SYSTEM_GESTURE * self._palm_to_face |
                self.MENU_PRESSED * menu)

    def _joints(self):
        joints = [self.pose] * self.JOINT_COUNT
        gaps = [0.05 - 0.035 * strength for strength in self._pinches.values()]
        for joint, offset in ((self.THUMB_TIP, (0, 0, -0.06)),
                              (self.INDEX_TIP, (0, gaps[0], -0.06)),
                              (self.MIDDLE_TIP, (gaps[1] * self._outward, 0, -0.06))):
            joints[joint] = Pose(tuple(self.pose.to_stage(offset)), self.pose.orientation)

        # The palm is on its joint's -Y side.
        x, y, z = np.subtract(self._headset.head.position, self.pose.position)
        yaw, pitch = np.degrees([np.arctan2(-x, -z), np.arctan2(y, np.hypot(x, z))])
        joints[self.PALM] = Pose.at(*self.pose.position, yaw,
                                    pitch + (90 if self._palm_to_face else -90))
        return joints
