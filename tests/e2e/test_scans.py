"""The scan library, worked through its menus."""

import json
import os
import re

import numpy as np
import pytest

import pictures
from harness.menu import KEY_DEBOUNCE_SECONDS
from harness.scans import prolong, write_room

NEWEST, OLDEST = "20260304-090000", "20260101-120000"


@pytest.fixture
def scans(data):
    (data / "scans").mkdir()
    return data / "scans"


@pytest.fixture
def add_room(scans, pytestconfig):
    def add(name, title="Sample room", frames=1):
        folder = write_room(scans / name, frames, pytestconfig.getoption("linux_preset"))
        (folder / "project.json").write_text(f'{{ "camera": {{"title": "x"}}, "title": "{title}" }}\n')
        return folder

    return add


def open_page(viewer, title):
    viewer.menu.press("My scans")
    viewer.menu.press(title)


def test_scans_are_listed_paged_retitled_and_deleted(launch, scans, add_room, tmp_path):
    for name, title in ((OLDEST, "Attic"), ("20260202-080000", "Cellar"),
                        ("20260203-080000", "Garage"), (NEWEST, "Porch")):
        add_room(name, title)
    (scans / "no scan").mkdir()
    project = scans / OLDEST / "project.json"
    before = project.read_text()
    viewer = launch()
    menu = viewer.menu

    menu.press("My scans")
    viewer.await_log("Library: 3 of 3 pictures")
    heights = [menu.point_at(title)[1] for title in ("Porch", "Garage", "Cellar")]
    assert heights == sorted(heights, reverse=True)

    def wall_pixels():
        red, green, blue = np.moveaxis(viewer.headset.image(menu.page)[..., :3].astype(int), -1, 0)
        return np.sum((abs(red - 217) < 12) & (abs(green - 102) < 12) & (abs(blue - 76) < 12))

    viewer.headset.wait_until(lambda: wall_pixels() > 3000, "the cover photos")
    viewer.headset.capture(tmp_path / "list.png", size=(800, 800))

    for label in ("Older", "Attic", "Rename", "Kitchen"):
        menu.press(label)
    viewer.await_log("Screen 6 -> 4")
    menu.await_text("Kitchen")
    assert project.read_text() == before.replace("Attic", "Kitchen")

    assert menu.press("Delete from headset") == 23
    assert menu.press("Delete from headset") == 24
    viewer.await_log("Screen 5 -> 3")
    menu.point_at("Porch")  # its page is gone with it
    assert sorted(os.listdir(scans)) == ["20260202-080000", "20260203-080000", NEWEST, "no scan"]


def test_a_scan_opens_as_its_room_until_it_is_deleted(launch, add_room, tmp_path):
    add_room(NEWEST, frames=3)
    viewer = launch()
    headset, menu = viewer.headset, viewer.menu
    open_page(viewer, "Sample room")
    menu.press("See it in 3D")
    viewer.await_log("from 3 photos (3 coloured), 2.0 cm grid")
    viewer.await_log("Screen 7 -> 8")

    def seen_at(point):
        headset.look_at(point)
        headset.frames()
        return headset.capture_eyes()[62:66, 62:66].mean(axis=(0, 1)) / 255

    # The wall, the window's pane left of the middle, and the wall on the left.
    headset.place_head(0, 1.4, 0)
    for point, colour in (((0.6, 1.4, -1.71), (0.85, 0.4, 0.3)), ((-0.85, 1.72, -1.71), (0.55, 0.8, 1)),
                          ((-1.51, 1.4, -0.6), (0.35, 0.65, 0.45))):
        assert seen_at(point) == pytest.approx(colour, abs=0.06)

    headset.place_head(0, 1.6, 0)
    menu.key()
    open_page(viewer, "Sample room")
    menu.press("See it in 3D")
    viewer.await_log("Screen 4 -> 8")
    assert len(viewer.logged("Scan uploaded")) == 1

    menu.key()
    open_page(viewer, "Sample room")
    menu.press("Delete from headset")
    menu.press("Delete from headset")
    menu.await_text("No scans yet. Start one from Home.")
    assert not headset.frame.projection


def test_going_back_into_a_scan_that_is_being_deleted_ends_at_home(launch, add_room):
    add_room(NEWEST, frames=3)
    viewer = launch()
    headset, menu = viewer.headset, viewer.menu
    open_page(viewer, "Sample room")
    menu.press("See it in 3D")
    viewer.await_log("Screen 7 -> 8")
    menu.key()
    open_page(viewer, "Sample room")
    menu.press("Delete from headset")
    menu.point_at("Delete from headset")
    headset.seconds(KEY_DEBOUNCE_SECONDS)

    # The menu key comes in the very next frame, which reads it before it looks at the delete.
    for control in ("trigger", "stick"):
        headset.right.press(control)
        headset.frames()
    viewer.await_log("Deleted scan")
    menu.await_text("none yet")


def test_a_long_fusion_can_be_cancelled_and_does_not_hold_up_the_exit(launch, add_room):
    room = add_room(NEWEST)
    viewer = launch()
    open_page(viewer, "Sample room")
    prolong(room)

    viewer.menu.press("See it in 3D")
    viewer.menu.press("Cancel")
    assert viewer.logged(f"Opening scan {NEWEST} cancelled at") and viewer.logged("Screen 7 -> 4")

    # It can be deleted again once the cancelled work has ended.
    viewer.menu.point_at("Delete from headset")
    viewer.menu.press("See it in 3D")
    viewer.menu.await_text("Opening your scan")
    assert viewer.exit() == 0
    assert not viewer.logged("as splats")


def test_hostile_scans_are_refused_with_a_message(launch, add_room):
    room = add_room(NEWEST)
    frame = room / "frames/000000-normal.json"
    frame.write_text(json.dumps(json.loads(frame.read_text()) | {"depthSize": [2e9, 2e9]}))
    (room / "project.json").write_text('{"title": "Broken", ')
    viewer = launch()
    open_page(viewer, "Broken")

    viewer.menu.press("See it in 3D")
    viewer.await_log("didn't open: the scan has no photo with both a position and depth")
    viewer.menu.press("Rename")
    viewer.menu.press("Office")
    viewer.await_log(f"failed: {NEWEST}'s project.json isn't an object")
    viewer.menu.await_text("Couldn't rename it. Restart the app, then try again.")
    assert (room / "project.json").read_text() == '{"title": "Broken", '


def test_links_in_a_scan_are_neither_counted_nor_deleted_through(launch, scans, add_room, tmp_path):
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    (elsewhere / "precious").write_text("kept")
    (elsewhere / "photo.jpg").write_bytes(b"\xff\xd8")
    with open(elsewhere / "huge", "wb") as huge:
        huge.truncate(5 * 10**9)  # sparse: it takes no room on the drive
    room = add_room(NEWEST)
    own_bytes = sum(path.stat().st_size for path in room.rglob("*") if path.is_file())
    (room / "images/linked").symlink_to(elsewhere)
    (room / "depth/loop").symlink_to(room)
    (scans / ".deleting-earlier").symlink_to(elsewhere)
    viewer = launch()
    viewer.menu.press("My scans")
    viewer.menu.await_text(f"1 on this headset, {own_bytes / 1e6:.0f} MB")
    viewer.menu.press("Sample room")
    viewer.menu.await_text("1 photos, 1 with depth, 0:00 long")
    viewer.menu.press("Delete from headset")
    viewer.menu.press("Delete from headset")
    viewer.await_log("Screen 5 -> 3")
    assert sorted(os.listdir(elsewhere)) == ["huge", "photo.jpg", "precious"]
    assert (elsewhere / "precious").read_text() == "kept"
    assert not room.exists()


# The costliest covers that a photo's name can hold, each of one colour that the scan's own photo
# hasn't: codecs decode a picture's pixels whatever its name says.
COVERS = {"a 16-bit PNG": pictures.deep_png,
          "a progressive 4:4:4 JPEG": pictures.progressive_jpeg,
          "a progressive CMYK JPEG": pictures.progressive_cmyk_jpeg}
COVER_COLOUR = (60, 140, 200)


@pytest.mark.parametrize("side", ["largest-accepted", 8192])
@pytest.mark.parametrize("kind", COVERS)
def test_a_large_cover_costs_the_library_no_more_than_a_photo_of_its_own(launch, build, add_room,
                                                                          kind, side):
    """Shown when it fits what a cover may take, the largest such included, refused with its
    reason when not; either way within the memory of the same scan with the photo that it took,
    and the scan still opens."""
    room = add_room(NEWEST, "Porch")

    def open_library():
        viewer = launch()
        viewer.menu.press("My scans")
        viewer.await_log(" of 1 pictures in ")
        return viewer

    viewer = open_library()
    assert viewer.logged("Library: 1 of 1 pictures")
    valid_peak = viewer.headset.peak_memory()
    assert viewer.exit() == 0

    if side == "largest-accepted":
        cost = pictures.DECODE_COST["windows" if build.windows else "linux"][kind]
        side = pictures.largest_thumbnail_side(cost)
    (cover,) = (room / "images/normal").iterdir()
    cover.write_bytes(COVERS[kind](side, side, COVER_COLOUR))
    viewer = open_library()
    peak = viewer.headset.peak_memory()
    print(f"{kind}, {side} a side: {peak >> 20} MiB at its peak, "
          f"{(peak - valid_peak) / 1e6:+.0f} MB on its own photo")
    assert peak - valid_peak < pictures.HOSTILE_MEMORY, \
        f"{side} a side: {peak >> 20} MiB, with its own photo {valid_peak >> 20}"
    if side <= pictures.THUMBNAIL_SIDE:
        assert viewer.logged("Library: 1 of 1 pictures")
        menu = viewer.menu

        def cover_pixels():
            red, green, blue = np.moveaxis(viewer.headset.image(menu.page)[..., :3].astype(int),
                                           -1, 0)
            return np.sum((abs(red - COVER_COLOUR[0]) < 12) & (abs(green - COVER_COLOUR[1]) < 12) &
                          (abs(blue - COVER_COLOUR[2]) < 12))

        viewer.headset.wait_until(lambda: cover_pixels() > 3000, "the cover")
    else:
        assert viewer.logged(f"Library: {NEWEST}'s cover was left out: the picture would take ")
        assert viewer.logged(re.compile(f"Library: no picture for {NEWEST}$"))
    viewer.menu.press("Porch")
    viewer.menu.await_text("1 photos, 1 with depth, 0:00 long")
    assert viewer.exit() == 0
