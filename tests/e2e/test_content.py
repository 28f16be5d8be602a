"""Inside a scene: its tour, teleporting, flying and turning, hotspots and portals."""

import math
import re

import numpy as np
import pytest

import yard
from harness.geometry import Pose
from harness.headset import Pulse
from harness.reading import Sheet, Style
from yard import Place, at

EYE = 256
STATUS_CARD, POPUP, ARC_STRIP, ARC_MARKER = (1024, 320), (1280, 800), (32, 512), (128, 128)
CONFIRM, MARKER_HOVER, TURN = (0.03, 0.5), (0.01, 0.25), (0.02, 0.3)


@pytest.fixture
def publish(gallery):
    def add(scene_id, wall=False, **document):
        url = gallery.add_file(f"{scene_id}/scene.splat", yard.splat_file(wall))
        gallery.add_scene(scene_id, None, {"loadedModelUrl": url, **document}, listed=False)
    return add


@pytest.fixture
def visit(launch, publish):
    """Opens the yard with these keys in its document, and waits until it can be walked on."""
    def start(eye=EYE, spaces=("VIEW", "LOCAL", "STAGE"), **document):
        publish("front-yard", **document)
        viewer = launch("front-yard", eyes=(eye, eye), spaces=spaces, settings={"adaptive": 0})
        viewer.await_log("Teleport: the scene's surface is ready")
        viewer.headset.frames()
        return viewer
    return start


def assert_at(headset, *expected):
    place = yard.locate(headset)
    assert place[:3] == pytest.approx(expected[:3], abs=0.15)
    assert place.yaw == pytest.approx(expected[3], abs=1)


def screens(viewer, since):
    return [int(line.split()[-1]) for line in viewer.logged("Screen ", since)]


def stop(x, y, z, yaw=0, **keys):
    return {"position": at(x, y, z), "rotation": {"x": 0, "y": yaw, "z": 0}, **keys}


def test_a_tour_is_stepped_through_and_followed(visit, tmp_path):
    stops = [Place(-1, 1.2, 1, 10), Place(1, 2, -2, -15), Place(-1, 2, 0, 0)]
    viewer = visit(loopMode="none", pathInterpolation="linear",
                   waypoints=[stop(*place, name=f"Corner {i}", duration=10_000)
                              for i, place in enumerate(stops)])
    headset = viewer.headset
    assert viewer.logged("Lookfar scene: 3 stops, 0 views, 0 hotspots, 0 portals")
    assert_at(headset, *stops[0])

    headset.place_head(0.5, 1.7, -0.3, yaw=70)
    headset.right.click("a")
    assert_at(headset, *stops[1])
    assert viewer.logged("Tour: stop 2 of 3")
    assert headset.take_pulses() == [Pulse("right", *CONFIRM)]
    headset.capture(tmp_path / "stop.png", (640, 640))
    headset.left.click("y")
    assert_at(headset, *stops[0])

    viewer.menu.key()
    viewer.menu.press("Follow the tour")
    headset.wait_until(lambda: yard.locate(headset).z < 0.8, "the ride")
    assert not viewer.logged("Tour: stopped") and not viewer.logged("Teleport: to")
    headset.left.stick(0.16, 0)
    viewer.await_log("Tour: stopped following (a stick)")
    headset.left.stick(0, 0)
    share = (yard.locate(headset).z - stops[0].z) / (stops[1].z - stops[0].z)
    on_path = np.add(stops[0][:3], np.subtract(stops[1][:3], stops[0][:3]) * share)
    assert_at(headset, *on_path, stops[0].yaw)


def test_a_teleport_lands_on_the_splats_and_nowhere_else(visit, tmp_path):
    viewer = visit()
    headset, hand = viewer.headset, viewer.headset.left

    def aim(yaw, picture):
        hand.place(Pose.at(0.2, 1.3, 0, yaw))
        hand.press()
        headset.frames()
        headset.capture(tmp_path / picture, (640, 640))
        strips = [quad for quad in headset.frame.quads if quad.pixels == ARC_STRIP]
        assert len(strips) == 4
        red, green, _, _ = headset.image(strips[0])[256, 16].astype(int)
        return red > 2 * green, headset.frame.quad(*ARC_MARKER)

    def release():
        hand.release()
        headset.frames()
        assert not headset.frame.quad(*ARC_STRIP)

    assert aim(-35, "invalid.png") == (True, None)
    release()
    aim(0, "valid.png")
    hand.lose_tracking()
    release()
    assert_at(headset, 0, 1.6, 0, 0)
    assert not headset.take_pulses()

    red, marker = aim(0, "valid.png")
    throw = yard.LAUNCH_SPEED * math.sqrt(2 * (1.3 - yard.FLOOR_Y) / 9.81)
    assert not red
    assert marker.pose.position == pytest.approx((0.2, yard.FLOOR_Y, -throw), abs=0.2)
    release()
    landing = [float(word) for word in viewer.await_log("Teleport: to").split()[-3:]]
    assert landing == pytest.approx(np.add(marker.pose.position, (0, 0, 0.3)), abs=0.03)
    assert_at(headset, *np.add(landing, (0, 1.6, 0)), 0)
    assert headset.take_pulses() == [Pulse("left", *CONFIRM)]

    viewer.menu.key()
    viewer.menu.press("Back to the scene")
    assert len(viewer.logged("Teleport: to")) == 1


def test_turns_keep_the_heads_place_and_flight_follows_the_gaze(visit):
    viewer = visit()
    headset = viewer.headset
    headset.place_head(0.8, 1.6, 0.6)
    headset.right.stick(0.9, 0)
    headset.frames(3)
    assert_at(headset, 0.8, 1.6, 0.6, -45)
    assert headset.take_pulses() == [Pulse("right", *TURN)]
    headset.right.stick(0, 0)

    viewer.menu.key()
    viewer.menu.press("Turn 45°")
    viewer.menu.press("Back to the scene")
    headset.take_pulses()
    headset.left_hand.click("middle")
    assert_at(headset, 0.8, 1.6, 0.6, -15)
    assert not headset.take_pulses()

    headset.left.stick(0, 0.7)
    headset.wait_until(lambda: yard.locate(headset).z < -0.4, "the flight")
    z = yard.locate(headset).z
    assert_at(headset, 0.8 + (0.6 - z) * math.tan(math.radians(15)), 1.6, z, -15)


def test_hotspots_show_dim_and_open(visit, tmp_path):
    near, hidden, jump = (-1, 1.6, -4), (2, 1.6, -4), (-1, 0.4, -4)
    viewer = visit(wall=True, extraWaypoints=[stop(-1, 3, 0, 20, id="roof")], hotspots=[
        {"position": at(*near), "scale": 0.6, "title": "The well", "information": "Twelve metres deep."},
        {"position": at(*hidden), "scale": 0.6, "title": "The well", "information": "It ran dry."},
        {"position": at(*jump), "scale": 0.6, "id": "up\nthere", "teleportExtraWaypoint": "roof"}])
    headset = viewer.headset

    def brightness(point):
        column, row = yard.pixel(headset.frame.eyes[0][0], point, EYE).astype(int)
        return int(headset.capture_eyes()[row, column].min()) - 31  # above the background's grey

    headset.frames(8)
    headset.capture_eyes(tmp_path / "markers.png")
    assert brightness(near) > 150
    assert brightness(hidden) / brightness(near) == pytest.approx(0.3, abs=0.05)

    for point, text in ((near, "Twelve metres deep."), (hidden, "It ran dry.")):
        headset.right.point_at(point)
        headset.right.click()
        assert headset.take_pulses() == [Pulse("right", *MARKER_HOVER), Pulse("right", *CONFIRM)]
        popup = headset.wait_until(lambda: headset.frame.quad(*POPUP), "the popup")
        assert Sheet(headset.image(popup)).find(text, Style("Medium", 40))
        assert popup.pose.position == pytest.approx((0, 1.55, -0.95), abs=1e-3)
        assert not headset.frame.quad(*STATUS_CARD)
    headset.capture(tmp_path / "popup.png", (640, 640))

    headset.right.point_at((0, 0, -3))
    headset.right.click()
    assert viewer.logged("Hotspot: popup closed (the trigger at nothing)")
    assert not headset.frame.quad(*POPUP) and not viewer.logged("Teleport: to")

    # A press acts on what it began on.
    headset.right.point_at(jump)
    headset.right.press()
    headset.frames()
    headset.right.point_at(near)
    headset.right.release()
    headset.frames()
    assert viewer.logged("Hotspot: up there")
    assert_at(headset, -1, 3, 0, 20)


def test_a_portal_asks_before_it_leads_away(visit, publish, gallery, tmp_path):
    publish("back-yard", waypoints=[stop(1, 2, 1)], portals=[
        {"targetSceneId": "front-yard" if i == 2 else "nowhere", "menuOnly": True,
         "targetSceneName": f"Gate {i}", "confirmNavigation": False} for i in range(4)])
    viewer = visit(portals=[{"targetSceneId": "back-yard", "targetSceneName": "Back garden",
                             "position": at(0, 1.6, -4)}])
    headset, menu, start = viewer.headset, viewer.menu, viewer.mark()

    def open_portal():
        headset.right.point_at((0, 1.6, -4))
        headset.right.click()
        menu.await_text("A portal to another scene")

    open_portal()
    headset.capture(tmp_path / "question.png", (640, 640))
    assert viewer.logged("Portal: asking before back-yard")
    menu.press("Stay here")
    assert screens(viewer, start) == [10, 8]
    assert not gallery.requests("/api/scene/back-yard") and not viewer.logged("Teleport: to")

    start = viewer.mark()
    open_portal()
    menu.press("Go there")
    viewer.await_log("Screen 11 -> 8", start)
    assert screens(viewer, start) == [10, 11, 8]
    assert_at(headset, 1, 2, 1, 0)

    menu.key()
    menu.press("Scenes")
    menu.point_at("Gate 0")
    assert menu.shows("Back garden") and not menu.offers("Back garden")
    menu.press("Next")
    start = viewer.mark()
    menu.press("Gate 2")
    viewer.await_log("Lookfar scene: 0 stops", start)
    assert viewer.logged("Portal: to front-yard (Gate 2)")


def test_a_walk_in_portal_fires_once_and_never_on_arrival(visit, publish):
    door = {"position": at(0, 1, -2), "activationMode": "collision", "targetSceneName": "Next door"}
    publish("back-yard", waypoints=[stop(0, 1.6, -2)], portals=[door | {"targetSceneId": "front-yard"}])
    viewer = visit(waypoints=[stop(0, 1.6, 0)], portals=[door | {"targetSceneId": "back-yard"}],
                   spaces=("VIEW", "LOCAL"))
    headset, start = viewer.headset, viewer.mark()

    headset.place_head(0, 1.6, -2)
    viewer.await_log("Screen 11 -> 8", start)
    headset.frames(10)
    assert screens(viewer, start) == [11, 8]
    assert len(viewer.logged("Portal: to")) == 1

    for z in (0, -2):
        headset.place_head(0, 1.6, z)
        headset.frames()
    assert viewer.logged("Portal: to front-yard (Next door)")


def everywhere(number):
    vector = [number, -number, number]
    return {"autoplaySpeed": number, "fov": number, "waypoints": [
        {"position": vector, "duration": number, "rotation": dict.fromkeys("xyzw", number),
         "curveOut": {"mode": "bezier", "handleOut": vector}}, {"x": -number}],
        "hotspots": [{"position": vector, "scale": number, "title": "Far", "teleportPercent": number}]}


AHEAD = {"position": at(0, 1.6, -4), "scale": 2}
HOSTILE = {
    "1e39": lambda: everywhere(1e39),
    "3e38": lambda: everywhere(3e38),
    "a far hotspot": lambda: {"hotspots": [{"position": at(0, -1e8, -1e9)}] * 128},
    "a long title": lambda: {
        "hotspots": [AHEAD | {"title": "W\n" * 2**19, "information": "W" * 2**20}],
        "waypoints": [stop(0, 1.6, 0, name="W" * 2**20)] * 2},
    "a crowd": lambda: {"hotspots": [{"position": at(i % 300 - 150, -2, -5 - i // 300)}
                                     for i in range(100_000)]},
}


@pytest.mark.parametrize("name", HOSTILE)
def test_a_hostile_document_does_no_harm(visit, name):
    document = HOSTILE[name]()
    # The turn that takes a crowd in took up to 2.2 s under the sanitizers on a crowded machine,
    # within every build's bound.
    viewer = visit(eye=64, **document)
    headset = viewer.headset
    # Every frame walks the hotspots, so a scene keeps the first 1,024 and says what it left out.
    count = len(document["hotspots"])
    assert viewer.logged(f"{min(count, 1024)} hotspots, ")
    assert bool(viewer.logged(f"over 1024 hotspots; {count - 1024} left out")) == (count > 1024)

    # The headset reports every pose that isn't finite.
    headset.right.click("a")
    for target in ((0, 1.6, -4), (0, 1.6, 4), (0, 0, -4)):
        headset.right.point_at(target)
        headset.right.click()
    if "autoplaySpeed" in document:
        viewer.menu.key()
        viewer.menu.press("Follow the tour")
        headset.frames(2)
        headset.right.point_at((0, 1.6, 4))
        headset.right.click()
    assert not viewer.logged(re.compile(r"\b(nan|inf)\b"))
    assert max(map(len, viewer.lines)) < 1000


def test_a_portals_id_cannot_change_the_request(visit, gallery):
    viewer = visit(portals=[{"targetSceneId": "../../files/x?\r\nForged", "position": at(0, 1.6, -3),
                             "activationMode": "proximity"}])
    viewer.headset.place_head(0, 1.6, -2)
    viewer.menu.await_text("Stay here")
    viewer.menu.press("Stay here")
    assert screens(viewer, 0)[-4:] == [8, 11, 10, 8]
    assert not viewer.logged(re.compile("^Forged"))
    assert all("front-yard" in path for path in set(gallery.paths()) - {"/api/lookfar-catalog"})
