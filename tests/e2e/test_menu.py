"""The menu and the other panels, as a user meets them."""

import io

import numpy as np
import pytest
from PIL import Image

from gallery import faults
from gallery.cloud import Cloud, unit
from harness.frame import BLEND_BY_ALPHA
from harness.headset import Pulse, State
from harness.menu import PAGE_PIXELS

HALF_HIGHLIGHT, BEAM, CURSOR = (458, 120), (32, 512), (64, 64)
STATUS_CARD = (1024, 320)
HEADLINE, ACCENT = (0xF7, 0xF5, 0xEF), (0xFF, 0x81, 0x5C)
HOVER, PRESS = (0.012, 0.25), (0.03, 0.6)

RING_SLOTS = 14
SKY_BLUE = (60, 120, 220)


@pytest.fixture
def dome(tmp_path):
    """A scene file that is green wherever one looks."""
    cloud = Cloud()
    cloud.add(8 * unit(np.random.default_rng(1).normal(size=(1500, 3))), (0.1, 0.8, 0.2), 0.7)
    path = tmp_path / "dome.splat"
    path.write_bytes(cloud.splat_file())
    return path


@pytest.fixture
def ring(gallery, dome):
    """A gallery whose ring is full of cards that are all alike."""
    thumbnail = io.BytesIO()
    Image.new("RGB", (64, 48), SKY_BLUE).save(thumbnail, "PNG")
    for slot in range(RING_SLOTS):
        # With a tour on the menu, the button that leaves the scene is called "Leave it".
        stops = [{"position": {"x": x, "y": 1.6, "z": 0}} for x in (0, 1)]
        gallery.add_scene(f"green-dome-{slot:02}", dome, {"waypoints": stops}, name="Green dome",
                          thumbnail=thumbnail.getvalue(), ownerDisplayName="Ada", views=12)
    return gallery


def await_ring(viewer):
    viewer.menu.await_text(f"{RING_SLOTS} scenes from Lookfar. Point at one to open it.")


def is_green(picture):
    red, green, blue = np.median(picture.reshape(-1, 3), axis=0)
    return green > 150 and max(red, blue) < 80


def seen_at(headset, picture, point):
    """The colour at a point of the stage in each eye of a capture, left then right."""
    height, width = picture.shape[0], picture.shape[1] // 2
    colours = []
    for side, (eye, fov) in enumerate(headset.frame.eyes):
        left, right, up, down = np.tan(fov)
        x, y, z = eye.from_stage(point)
        colours.append(picture[int((y / -z - up) / (down - up) * height),
                               side * width + int((x / -z - left) / (right - left) * width)])
    return np.array(colours, int)


@pytest.mark.parametrize("pointer", ["right", "right_hand"])
def test_from_the_ring_into_a_scene_and_back(launch, ring, pointer, tmp_path):
    ring.route("/api/lookfar-catalog", faults.reply(503))
    viewer = launch()
    headset, menu = viewer.headset, viewer.menu
    menu.pointer = getattr(headset, pointer)

    menu.await_text("Couldn't reach Lookfar.")
    ring.route("/api/lookfar-catalog", None)
    menu.press("Try again")
    await_ring(viewer)

    ring.route("/files/*", download := faults.Stall(after=1000))
    menu.open_a_card()
    menu.press("View in VR")
    headset.wait_until(download.reached.is_set, "the download")
    menu.point_at("Cancel")
    headset.capture(tmp_path / "downloading.png", (400, 400))
    menu.press("Cancel")
    menu.await_text("by Ada · 12 views")

    ring.route("/files/*", None)
    menu.press("View in VR")
    viewer.await_log("Lookfar scene uploaded")
    headset.wait_until(lambda: is_green(headset.capture_eyes()), "the scene")
    assert not menu.page

    menu.key()
    menu.point_at("Leave it")
    headset.capture(tmp_path / "in-scene.png", (400, 400))
    menu.press("Leave it")
    await_ring(viewer)
    assert not is_green(headset.capture_eyes())

    screens = [line.split()[-1] for line in viewer.logged("Screen ")]
    assert screens == ["10", "11", "10", "11", "8", "0"]
    pulses = headset.take_pulses()
    if pointer == "right":
        assert set(pulses) == {Pulse("right", *HOVER), Pulse("right", *PRESS)}
        assert pulses.count(Pulse("right", *PRESS)) == len(viewer.logged("Menu: button")) + 1
    else:
        assert not pulses


def test_pointing_moves_overlays_and_leaves_the_page_alone(launch, dome, tmp_path):
    viewer = launch(dome)
    headset, menu = viewer.headset, viewer.menu
    headset.wait_until(lambda: headset.frame.projection and is_green(headset.capture_eyes()))
    menu.key()
    menu.await_text("none yet")
    page, uploads = menu.page, [chain.uploads for chain in headset.swapchains()]
    assert np.allclose(page.pose.position, (0, 1.36, -1), atol=1e-3)

    # Entering a button ticks once, however long the pointer stays.
    menu.pointer = headset.left
    headset.right.remove()
    headset.take_pulses()
    target = menu.point_at("Turn 45°")
    headset.frames(2)
    assert headset.take_pulses() == [Pulse("left", *HOVER)]

    quads = headset.frame.quads
    assert [quad.pixels for quad in quads] == [page.pixels, HALF_HIGHLIGHT, BEAM, CURSOR]
    assert all(quad.flags == BLEND_BY_ALPHA for quad in quads)
    _, highlight, beam, cursor = quads
    assert np.allclose(cursor.pose.position, target, atol=0.002)
    assert np.allclose(beam.point(16, 0), target, atol=0.002)
    assert np.allclose(beam.point(16, 512), headset.left.pose.position, atol=0.002)

    # Close up, so that a capture's pixels are smaller than the page's details.
    headset.place_head(*(page.pose.position - page.pose.forward * 0.4), pitch=-13.5)
    headset.frames()
    picture = headset.capture(tmp_path / "hover.png", (720, 720))
    behind = seen_at(headset, headset.capture_eyes(), page.point(4, 4))
    for point, colour in [(page.point(80, 240), ACCENT),  # "Back to the scene", at the top left
                          (highlight.point(229, 5), HEADLINE),
                          (cursor.point(32, 32), HEADLINE),
                          (page.point(4, 4), behind)]:  # outside its rounded corner
        assert np.abs(seen_at(headset, picture, point) - colour).max() < 12
    ground = seen_at(headset, picture, page.point(900, 80))
    assert (0x1F + 10 < ground[:, 1]).all() and (ground[:, 1] < 0x1F + 40).all(), \
        "a little of the scene shows through the page"

    panels = [(chain.uploads, before) for chain, before in zip(headset.swapchains(), uploads)
              if chain.layers == 1 and (chain.width, chain.height) != STATUS_CARD]
    assert all(now == before for now, before in panels)

    # A button fires on the press, in the pressed look.
    headset.left.press()
    headset.frames()
    assert viewer.logged("Menu: button 28")
    assert headset.take_pulses() == [Pulse("left", *PRESS)]
    assert tuple(headset.image(headset.frame.quad(*CURSOR))[32, 32]) == (*ACCENT, 255)
    menu.await_text("Turn 30°")
    assert len(viewer.logged("Menu: button")) == 1


def test_without_panels_the_scene_is_still_shown(launch, dome):
    viewer = launch(dome, refuse=["panels"])
    headset = viewer.headset
    for missing in ("status panel", "menu", "teleport arc", "hotspot popup",
                    "labels in the home space"):
        assert viewer.logged(f"warning: No {missing}: xrCreateSwapchain (-")
    headset.wait_until(lambda: headset.frame.projection and is_green(headset.capture()))

    headset.right.click()
    viewer.menu.key()
    headset.right.click()
    assert not headset.frame.quads and headset.frame.projection


@pytest.mark.linux_only  # test_review draws the same with the Windows painter
def test_review_mode_draws_every_layout_and_then_runs_as_usual(launch, data):
    viewer = launch(settings={"mode": "review"}, focus=False)
    # The start took up to 4.3 s in release and 4.7 s under the sanitizers on a crowded machine.
    with viewer.headset.slow_turns(7, "every layout is drawn before the main loop"):
        viewer.headset.go_to(State.FOCUSED)
    assert viewer.logged("Review: 83 of 83 panels saved")
    assert Image.open(data / "review/scene-card.png").size == PAGE_PIXELS
    assert "83 panels, 83 drawn" in (data / "review/report.txt").read_text()
    viewer.menu.await_text("My scans")
