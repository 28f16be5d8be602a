"""The home carousel and the road of a gallery scene, through the real HTTP client."""

import colorsys
import io
import itertools
import json
import os
import subprocess
import time
from pathlib import Path

import numpy as np
import pytest
from PIL import Image

from conftest import lacking
import pictures
from gallery import ASSET_ORIGIN, ORIGIN, faults
from harness.headset import State
from harness.splats import write_lod, write_loose_sog, write_scene, write_splats

ID = "a-scene-0001"
ORANGE, GREEN, RED = (230, 120, 20), (20, 220, 20), (220, 20, 20)
LABEL_PIXELS = (768, 160)
FRONT_CARD = (0, 1, -0.85)
SHOWN = "Screen 11 -> 8"

# The files have +Y down and +Z ahead: the ball stands at (10, 2, -5), 2 m ahead of the start.
BALL = ((10, -2, 5), 0.3, ORANGE)
START = {"orbitCameraSettings": {"cameraPosition": [10, 2, -3]}}


def colour_ahead(headset):
    """In the middle of the view, where both eyes must agree."""
    headset.frames()
    picture = headset.capture_eyes().astype(int)
    height, width = picture.shape[:2]
    left, right = picture[height // 2, [width // 4, 3 * width // 4]]
    return left if np.allclose(left, right, atol=40) else np.full(3, -255)


def await_colour(headset, target, colour, tolerance=25):
    headset.look_at(target)
    headset.wait_until(lambda: np.allclose(colour_ahead(headset), colour, atol=tolerance),
                       f"the colour {colour} at {target}")


def await_standing_still(viewer, text):
    """Waits for a line from the feed's worker without running frames: the ring stays put."""
    deadline = time.monotonic() + viewer.headset.timeout
    while not viewer.logged(text):
        assert time.monotonic() < deadline, f'waited for "{text}"'
        time.sleep(0.01)


def select_any_card(viewer):
    """Clicks across the front of the ring, wherever that stands, and returns the id of the hit."""
    mark = viewer.mark()
    for x, y in itertools.product((0, -0.15, 0.15, -0.3, 0.3), (0.9, 1.15)):
        viewer.headset.right.point_at((x, y, FRONT_CARD[2]))
        viewer.headset.right.click()
        if lines := viewer.logged("Lookfar: card for ", mark):
            return lines[0].split()[-1]
    pytest.fail("no card at the front of the ring")


def card_colour(number):
    return tuple(round(200 * value) for value in colorsys.hsv_to_rgb(number * 0.382 % 1, 1, 1))


def thumbnail(number):
    file = io.BytesIO()
    Image.new("RGB", (48, 32), card_colour(number)).save(file, ["PNG", "JPEG", "WEBP"][number % 3])
    return file.getvalue()


def test_the_carousel_shows_seventy_scenes_and_opens_one(launch, gallery, tmp_path):
    ball = write_splats(tmp_path / "ball.splat", BALL)
    for number in range(70):
        gallery.add_scene(f"card-{number}", ball, START, name=f"Scene {number}", views=70 - number,
                          thumbnail=thumbnail(number), createdAt=f"{number:02}")
    viewer = launch(eyes=(256, 256))
    headset = viewer.headset

    def fetched():
        return [int(path.rpartition("-")[2]) for path in gallery.paths("/api/scene-thumbnail/*")]

    await_standing_still(viewer, "Lookfar: 70 scenes")
    headset.right.point_at(FRONT_CARD)  # which also stops the ring's own turn
    headset.wait_until(lambda: len(fetched()) >= 25, "the thumbnails")
    assert fetched()[:25] == [0] + [card for step in range(1, 13) for card in (step, 70 - step)]
    await_colour(headset, FRONT_CARD, card_colour(0), tolerance=50)
    label = headset.wait_until(lambda: headset.frame.quad(*LABEL_PIXELS), "the label")
    assert label.pose.position[1] > FRONT_CARD[1] + 0.15
    assert ("right", 0.012, 0.25) in headset.take_pulses()

    viewer.menu.press("Newest")
    headset.right.point_at(FRONT_CARD)
    await_colour(headset, FRONT_CARD, card_colour(69), tolerance=50)
    assert fetched().count(69) == 1
    headset.right.click()
    assert viewer.logged("Lookfar: card for card-69")
    assert ("right", 0.03, 0.6) in headset.take_pulses()
    viewer.menu.press("Back")

    headset.left.stick(1, 0)
    headset.wait_until(lambda: 56 in fetched(), "the ring to turn a further card into reach")
    headset.left.stick(0, 0)
    chosen = select_any_card(viewer)
    viewer.menu.press("View in VR")
    viewer.await_log(SHOWN)
    assert gallery.paths("/api/scene/*") == [f"/api/scene/{chosen}"]


def test_without_a_proxy_the_gallery_is_reached_directly(launch, direct_gallery, tmp_path):
    # As most users are: the platform's own settings then name no proxy.
    gallery = direct_gallery
    gallery.add_scene(ID, write_scene(tmp_path, "sog", BALL), START, name="Ball",
                      thumbnail=thumbnail(0))
    viewer = launch(ID, prefix=gallery.resolver)
    viewer.await_log(SHOWN)
    await_colour(viewer.headset, (0, 1.6, -2), ORANGE)
    viewer.headset.wait_until(lambda: gallery.requests("/api/scene-thumbnail/*"), "the thumbnail")
    assert [request.tunnel for request in gallery.requests()] == [None] * 4


def test_the_catalog_is_tried_again_on_request(launch, gallery):
    gallery.set_catalog([{"id": "one"}, {"id": "../two"}, {"id": "three"}])
    gallery.route("/api/lookfar-catalog", faults.reply(503))
    viewer = launch()
    viewer.menu.await_text("Lookfar answered 503")
    gallery.route("/api/lookfar-catalog", None)
    viewer.menu.press("Try again")
    viewer.await_log("Lookfar: 2 scenes")
    viewer.await_log("Lookfar: no thumbnail for three (404 )")


@pytest.mark.parametrize("kind, argument, sort", [
    ("sog", ID, "gpu"),
    ("ply", f"{ORIGIN}/view?sceneId={ID}", "gpu"),
    ("splat", f"{ORIGIN}/share/{ID}", "gpu"),
    ("lod", ID, "cpu"),
], ids=["sog", "ply", "splat", "lod"])
def test_a_scene_that_is_ready_before_the_session_opens_at_its_start(
        launch, gallery, tmp_path, kind, argument, sort):
    gallery.add_scene(ID, write_scene(tmp_path, kind, BALL), START, listed=False)
    viewer = launch(argument, settings={"sort": sort}, focus=False)
    viewer.headset.go_to(State.IDLE)
    viewer.await_log(f"Lookfar: scene {ID} ready, 1 of 1 splats")
    viewer.headset.go_to(State.FOCUSED)
    viewer.await_log(SHOWN)
    await_colour(viewer.headset, (0, 1.6, -2), ORANGE)


def test_the_level_of_detail_follows_the_eye(launch, gallery, tmp_path):
    # The cap of 40,000 splats leaves room for the fine, green level of one of the two leaves.
    places, fine = [(-3, -1.6, 2), (3, -1.6, 2)], 25_000
    lod = tmp_path / "lod"
    chunks = [write_loose_sog(lod / "fine", *((at, 0.5, GREEN) for at in places), copies=fine),
              write_loose_sog(lod / "coarse", *((at, 0.5, RED) for at in places))]
    leaves = [(at, [(0, i * fine, fine), (1, i, 1)]) for i, at in enumerate(places)]
    gallery.add_scene(ID, write_lod(lod, chunks, leaves))
    viewer = launch(ID, settings={"quality": 3, "adaptive": 0, "capScale": 0.1})
    viewer.await_log("LOD list: 25001 splats within 40000, from 2 leaves")
    for x in (3, -3):
        viewer.headset.place_head(x, 1.6, 0)
        await_colour(viewer.headset, (x, 1.6, -2), GREEN)
        await_colour(viewer.headset, (-x, 1.6, -2), RED)


def test_a_real_streamed_scene_downloads_only_what_its_budget_needs(launch, gallery, samples):
    gallery.add_scene(ID, samples / "streamed", {"orbitCameraSettings": {"cameraPosition": [0, 0.5, 2]}})
    viewer = launch(f"{ORIGIN}/scene/{ID}", "--budget", 20_000)
    viewer.await_log("ready, 28787 of 28787 splats: per-leaf levels: 19632 splats from 2 leaves "
                     "(level 3 1, level 4 1); 28787 loaded with the coarser levels")
    viewer.await_log("LOD list: 19632 splats within 20000")
    folders = {Path(path).parent.name for path in gallery.paths("/files/*")}
    assert folders == {"streamed", "3_0", "4_0", "5_0", "6_0"}
    viewer.headset.frames()
    picture = viewer.headset.capture_eyes().astype(int)
    assert (np.abs(picture - picture[0, 0]).max(axis=2) > 20).mean() > 0.05


def test_failures_lead_back_to_the_card_and_a_lease_is_renewed(launch, gallery, data, tmp_path):
    download = data / "lookfar/scene"
    balls = write_splats(tmp_path / "balls.splat", *[BALL] * 4).read_bytes()
    url = gallery.add_file("balls.splat", balls)
    gallery.add_file("lod/lod-meta.json", json.dumps(
        {"filenames": ["meta.json"], "tree": {"lods": {"0": {"file": 0, "count": 1}}}}))
    gallery.add_file("lod/meta.json", json.dumps({"means": {"files": ["../../../escaped", "NUL"]}}))
    gallery.route("/files/cut.splat", faults.reply(200, balls[:64], {"Content-Length": "128"}))
    gallery.distrust(ASSET_ORIGIN.removeprefix("https://"))
    viewer = launch(ID)
    viewer.await_log("Lookfar: scene didn't open: This scene isn't public any more.")
    viewer.menu.await_text("This scene isn't public")  # the first of two lines

    def attempt(document, button="Try again"):
        gallery.set_document(ID, document)
        mark = viewer.mark()
        viewer.menu.press(button)
        return mark

    def expect_failure(mark, message):
        assert message in viewer.await_log("Lookfar: scene didn't open: ", mark)
        viewer.await_log("Screen 11 -> 10", mark)
        assert not (download / "scene.txt").exists()

    for document, message in [
        ("[" * 100_000, "scene JSON: JSON: "),
        ({"sogUrl": f"{ORIGIN}/files/absent"}, "a file of this scene is missing (HTTP 404)"),
        ({"splatUrl": f"{ORIGIN}/files/cut.splat"}, "the answer was cut short"),
        ({"splatUrl": f"{ASSET_ORIGIN}/files/balls.splat?md_access=secret"}, "send failed"),
        ({"lodMetaUrl": f"{ORIGIN}/files/lod/lod-meta.json"}, "names an unusable file"),
    ]:
        expect_failure(attempt(document), message)

    stall = gallery.route("/files/balls.splat", faults.Stall())
    mark = attempt({"splatUrl": url})
    viewer.headset.wait_until(stall.reached.is_set, "the download")
    (download / "scene.splat").symlink_to("/dev/full")  # as a drive that fills meanwhile
    stall.release()
    expect_failure(mark, "There is no room for this scene: it would leave less than 2 GiB free")
    (download / "scene.splat").unlink(missing_ok=True)  # which Wine can't do to a device

    stall = gallery.route("/files/balls.splat", faults.Stall(after=64))
    mark = attempt({"splatUrl": url})
    viewer.headset.wait_until(stall.reached.is_set, "the download")
    viewer.menu.press("Cancel")
    expect_failure(mark, "Cancelled")
    assert not viewer.logged("uploaded")

    gallery.add_file("ball.splat", balls[:32])
    gallery.expire("secret+1")
    attempt({"splatUrl": f"{ORIGIN}/files/ball.splat?md_access=secret%2B1&v=2"}, "View in VR")
    viewer.await_log("Lookfar scene uploaded: 1 splats")
    assert [(each.method, each.target, each.body) for each in gallery.requests()[-3:]] == [
        ("GET", "/files/ball.splat?md_access=secret%2B1&v=2", b""),
        ("POST", "/api/asset-access/renew", b'{"mdAccess":"secret+1"}'),
        ("GET", "/files/ball.splat?md_access=renewed", b"")]

    assert "secret" not in viewer.output + (download / "scene.txt").read_text()
    written = {path.relative_to(data).as_posix() for path in data.rglob("*") if path.is_file()}
    assert {name for name in written if not name.startswith("frame-meter.json")} == {
        "meridel-vr.log", "lookfar/scene/scene.splat", "lookfar/scene/scene.txt"}


def test_quitting_breaks_off_a_download_that_has_stalled(launch, gallery, data):
    gallery.add_scene(ID, None, {"splatUrl": gallery.add_file("large.splat", bytes(8 << 20))})
    gallery.route("/files/large.splat", faults.Stall(after=4 << 20))
    viewer = launch(ID)
    file = data / "lookfar/scene/scene.splat"
    viewer.headset.wait_until(lambda: file.exists() and file.stat().st_size > 3 << 20, "the file")
    viewer.interrupt()
    assert viewer.await_end() == 0
    assert viewer.logged("Lookfar: scene didn't open: Cancelled")


def test_a_scene_file_without_end_or_of_a_terabyte_fails_and_leaves_the_drive_as_it_was(
        launch, gallery, data):
    gallery.route("/files/endless.splat", faults.endless(200))
    gallery.route("/files/huge.splat", faults.reply(headers={"Content-Length": str(1 << 40)}))
    download = data / "lookfar/scene"
    viewer, mark = None, 0
    for name in ("huge", "endless"):
        gallery.add_scene(ID, None, {"splatUrl": f"{ORIGIN}/files/{name}.splat"})
        if viewer:
            mark = viewer.mark()
            viewer.menu.press("Try again")
        else:
            viewer = launch(ID)
        assert "A file of this scene is larger than 8 GiB, which no scene needs." in \
            viewer.await_log("Lookfar: scene didn't open: ", mark, timeout=300)
        viewer.await_log("Screen 11 -> 10", mark)
        viewer.menu.await_text("A file of this scene is larger")  # the first of three lines
        assert list(download.iterdir()) == []
    # The endless body had reached 8 GiB. The drive's free space would say the same, but for the
    # other tests that write beside this one.
    assert sum(path.stat().st_size for path in data.rglob("*") if path.is_file()) < 1 << 20


RESERVE = 2 << 30  # what the viewer leaves free on a drive


@pytest.fixture
def small_drive(data):
    """Mounts a drive of its own, of a given size, at the gallery's folder in the data folder."""
    folder = data / "lookfar"
    folder.mkdir()

    def mount(size):
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", folder],
                                 capture_output=True, text=True, check=False)
        if mounted.returncode != 0:
            lacking(f"a drive of its own can't be mounted: {mounted.stderr.strip()}")
        return folder

    yield mount
    if os.path.ismount(folder):
        subprocess.run(["umount", "--lazy", folder], check=True)


def publish_descriptions(gallery):
    """Chunk descriptions just within their own bound, and no textures for the reserve to stop."""
    chunks = 40
    gallery.add_file("hostile/lod-meta.json", json.dumps({
        "filenames": [f"{i}/meta.json" for i in range(chunks)],
        "tree": {"children": [{"bound": {"min": [i, 0, 0], "max": [i + 1, 1, 1]},
                               "lods": {"0": {"file": i, "count": 1}}} for i in range(chunks)]}}))
    for i in range(chunks):
        gallery.add_file(f"hostile/{i}/meta.json", b"{}" + b" " * ((1 << 20) - 3))


def publish_endless_texture(gallery):
    """A texture that never ends, on a drive that has room for a few stretches of it."""
    gallery.add_file("hostile/lod-meta.json", json.dumps(
        {"filenames": ["0/meta.json"], "tree": {"lods": {"0": {"file": 0, "count": 1}}}}))
    gallery.add_file("hostile/0/meta.json", json.dumps({"means": {"files": ["means_l.webp"]}}))
    gallery.route("/files/hostile/0/means_l.webp", faults.endless(200))


@pytest.mark.parametrize("size, publish", [
    (1 << 30, publish_descriptions),
    (RESERVE + (40 << 20), publish_endless_texture),
], ids=["descriptions-below-the-reserve", "endless-texture-above-it"])
def test_a_hostile_scene_on_a_small_drive_finds_no_room_and_leaves_the_drive_as_it_was(
        small_drive, launch, gallery, size, publish):
    drive = small_drive(size)
    publish(gallery)
    gallery.add_scene(ID, None, {"lodMetaUrl": f"{ORIGIN}/files/hostile/lod-meta.json"})

    def free():
        state = os.statvfs(drive)
        return state.f_bavail * state.f_frsize

    before = lowest = free()
    viewer = launch(ID)
    deadline = time.monotonic() + viewer.headset.timeout
    while not (failed := viewer.logged("Lookfar: scene didn't open: ")):
        lowest = min(lowest, free())
        assert time.monotonic() < deadline, "waited for the download to fail"
    assert "There is no room for this scene: it would leave less than 2 GiB free on the drive " \
        "of the data folder." in failed[0]
    viewer.await_log("Screen 11 -> 10")
    viewer.menu.await_text("There is no room for this")  # the first of its lines
    # Sampled while it ran: what the download took never reached into the reserve.
    assert lowest >= min(before, RESERVE)
    assert free() == before
    assert [path for path in drive.rglob("*") if not path.is_dir()] == []


@pytest.mark.parametrize("kind, error", [
    ("a stray byte", "the picture would take "),  # more than a thumbnail may
    ("a scene picture's measures", "the picture would take "),
    ("an icon", "not a WebP, PNG or JPEG picture")])
def test_a_hostile_thumbnail_is_refused_within_the_memory_of_a_valid_one(launch, gallery, tmp_path,
                                                                         kind, error):
    ball = write_splats(tmp_path / "ball.splat", BALL)
    gallery.add_scene("card-0", ball, START, name="Valid", thumbnail=thumbnail(0))
    viewer = launch()
    await_standing_still(viewer, "Lookfar: 1 scenes")
    await_colour(viewer.headset, FRONT_CARD, card_colour(0), tolerance=50)
    valid_peak = viewer.headset.peak_memory()
    assert viewer.exit() == 0

    gallery.set_catalog([])
    hostile = {"a stray byte": lambda: pictures.stray_byte_jpeg(16384, 16384),
               # A few hundred bytes that claim the most pixels that a scene's picture may have.
               "a scene picture's measures": lambda: pictures.stray_byte_jpeg(8192, 8192),
               "an icon": lambda: pictures.icon(8192, 8192)}[kind]()
    gallery.add_scene("card-1", ball, START, name="Hostile", thumbnail=hostile)
    viewer = launch()
    viewer.await_log(f"Lookfar: thumbnail for card-1 didn't decode: {error}")
    peak = viewer.headset.peak_memory()
    assert peak - valid_peak < pictures.HOSTILE_MEMORY, \
        f"{peak >> 20} MiB, a valid one {valid_peak >> 20}"


# The costliest format on each platform: a 16-bit RGBA PNG on Windows, a progressive JPEG in inks
# on Linux.
DEEPEST = {"windows": (pictures.deep_png, pictures.DECODE_COST["windows"]["a 16-bit PNG"]),
           "linux": (pictures.progressive_cmyk_jpeg,
                     pictures.DECODE_COST["linux"]["a progressive CMYK JPEG"])}


@pytest.mark.parametrize("edge", ["largest-accepted", "at-a-scenes-pixel-limit"])
def test_a_thumbnail_in_the_deepest_format_costs_a_valid_card_within_its_bound(
        launch, gallery, build, tmp_path, edge):
    """Shown as a tile, and on the card screen as the same tile: decoded once, within the bound."""
    ball = write_splats(tmp_path / "ball.splat", BALL)

    def open_card(picture, accepted=True):
        gallery.set_catalog([])
        gallery.add_scene("card-0", ball, START, name="Card", thumbnail=picture)
        viewer = launch()
        await_standing_still(viewer, "Lookfar: 1 scenes")
        if accepted:
            await_colour(viewer.headset, FRONT_CARD, card_colour(0), tolerance=50)
            select_any_card(viewer)
            viewer.await_log("Screen 0 -> 10")
            viewer.menu.await_text("Card")
        else:
            viewer.await_log("Lookfar: thumbnail for card-0 didn't decode: the picture would "
                             "take ")
        peak = viewer.headset.peak_memory()
        assert viewer.exit() == 0
        return peak

    valid_peak = open_card(thumbnail(0))
    write, cost = DEEPEST["windows" if build.windows else "linux"]
    side = pictures.largest_thumbnail_side(cost) if edge == "largest-accepted" else 8192
    peak = open_card(write(side, side, card_colour(0)), accepted=edge == "largest-accepted")
    assert peak - valid_peak < pictures.HOSTILE_MEMORY, \
        f"{side} a side: {peak >> 20} MiB, a valid card {valid_peak >> 20}"
