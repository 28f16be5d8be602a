"""The splat renderer: its own suite on a validated device, and its pictures in the headset."""

import dataclasses
import subprocess

import numpy as np
import pytest

from harness.geometry import Pose
from harness.headset import FORMAT_LIST
from harness.reference import Gaussians, psnr, render

# The head sways as a user's does, so that each frame is seen from a place of its own.
pytestmark = pytest.mark.moving_head

REQUIRED_DECIBELS = 36
BACKGROUND = 0.12
HOME_SKY = (23, 32, 27)

# Lopsided as a real headset's eyes are, and neither square nor alike.
EYES = {"eyes": (256, 224), "fov": ((-50, 40, 42, -46), (-40, 50, 42, -46))}
HEAD = (0.3, 1.5, 0.2, 12, -8)

# Turned, enlarged and moved, so that nothing is right by symmetry.
MODEL = np.eye(4)
MODEL[:3, :3] = 1.25 * Pose.at(0, 0, 0, 50, 140).axes
MODEL[:3, 3] = (-0.2, 1.2, -2.4)


@pytest.mark.threads
@pytest.mark.parametrize("suites", ["SplatRendererTest.*", "-SplatRendererTest.*"],
                         ids=["splats", "others"])
def test_on_a_validated_device(gtest, suites):
    gtest("render_gpu", f"--gtest_filter={suites}")


def tilted_cloud(seed=4):
    """Stretched, overlapping splats with three SH bands, some of which cross the view's edges."""
    random, count = np.random.default_rng(seed), 3000
    rotations = random.normal(size=(count, 4))
    harmonics = random.normal(0, 0.15, (count, 16, 3))
    harmonics[:, 0] = random.uniform(-1.4, 1.4, (count, 3))
    positions = random.uniform(-1, 1, (count, 3)) * (2.2, 1.5, 0.7) @ MODEL[:3, :3] / 1.25**2
    return Gaussians(positions, rotations / np.linalg.norm(rotations, axis=1, keepdims=True),
                     np.exp(random.uniform(np.log(0.012), np.log(0.09), (count, 3))),
                     random.uniform(0.2, 0.98, count), harmonics)


def show(launch, scene, **options):
    viewer = launch(scene, focus=False, **EYES, **options)
    headset = viewer.headset
    headset.place_head(*HEAD)
    viewer.await_log("Screen 0 -> 8")
    headset.frames()
    return viewer


def eyes_of(viewer):
    return np.hsplit(viewer.headset.capture_eyes(), 2)


def expected_eyes(splats, viewer):
    views = viewer.headset.frame.projection.views
    return [render(splats, MODEL, view.pose, view.fov, view.pixels, HEAD[:3], BACKGROUND)
            for view in views]


def drawn_from(viewer, head):
    """Places the head and runs frames until one is drawn from there."""
    headset = viewer.headset
    headset.place_head(*head)

    def there():
        eyes = [view.pose.position for view in headset.frame.projection.views]
        return np.allclose(np.mean(eyes, axis=0), head[:3], atol=1e-4)

    headset.wait_until(lambda: headset.frames(1) or there(), "a frame drawn from the new place")


def decibels(viewer, expected):
    """Of the worse eye."""
    figures = list(map(psnr, eyes_of(viewer), expected))
    print("PSNR: %.1f dB and %.1f dB" % tuple(figures))
    return min(figures)


@pytest.fixture
def write_scene(data, tmp_path):
    (data / "scene-model.txt").write_text(" ".join(map(str, MODEL.T.flat)))
    return lambda splats, name="cloud": splats.write_ply(tmp_path / f"{name}.ply")


@pytest.mark.parametrize("sort", ["gpu", "cpu"])
def test_both_colour_paths_match_the_textbook(launch, write_scene, sort):
    splats = tilted_cloud()
    scene = write_scene(splats)
    # At one quality: the first viewer's governor may step down while the second starts on a
    # loaded machine, and the next level's alpha clip moves bytes by up to five.
    settings = {"sort": sort, "adaptive": 0}
    direct = show(launch, scene, settings=settings, offer=[FORMAT_LIST])
    resolved = show(launch, scene, settings=settings)
    assert direct.logged("UNORM views on sRGB") and resolved.logged("resolved into the sRGB")

    for viewer in (direct, resolved):
        assert viewer.logged(f"3000 splats, SH bands 3, {sort.upper()} sort")
        if sort == "cpu":  # whose first order comes when it comes
            viewer.headset.wait_until(
                lambda: decibels(viewer, expected_eyes(splats, viewer)) >= REQUIRED_DECIBELS)
        assert decibels(viewer, expected_eyes(splats, viewer)) >= REQUIRED_DECIBELS

    # Seen from one place, the two paths store the same bytes. A viewer redoes its SH colours only
    # once its eye has moved some centimetres from where they were last done, which the sway leaves
    # at a place of each viewer's own: a step away and back has both redo them at rest.
    for viewer in (direct, resolved):
        viewer.headset.sway(0, 0, 1)
        for x in (HEAD[0] + 0.3, HEAD[0]):
            drawn_from(viewer, (x, *HEAD[1:]))

    def difference():
        return np.abs(np.subtract(eyes_of(direct), eyes_of(resolved), dtype=int)).max()

    if sort == "cpu":  # each viewer's order for the head at rest comes when it comes
        direct.headset.wait_until(lambda: resolved.headset.frames(1) or difference() <= 1,
                                  "both orders for the head at rest")
    assert difference() <= 1


def test_one_far_splat_leaves_the_cpu_order_as_it_was(launch, write_scene):
    """A floater 100 km behind the head, where nothing of it is drawn, but every order holds it."""
    splats = tilted_cloud(seed=11)  # a cloud of its own, not the one that the sort was tried on
    behind = np.add(HEAD[:3], 1e5 * Pose.at(*HEAD).axes[:, 2])
    floater = np.linalg.solve(MODEL[:3, :3], behind - MODEL[:3, 3])
    with_floater = Gaussians(*(np.concatenate([values, values[:1]]) for values in
                               dataclasses.astuple(splats)))
    with_floater.positions[-1] = floater

    plain = show(launch, write_scene(splats), settings={"sort": "cpu"})
    far = show(launch, write_scene(with_floater, "floater"), settings={"sort": "cpu"})
    assert far.logged("3001 splats, SH bands 3, CPU sort")
    # Each against the textbook picture of the cloud alone, seen from where its head is now.
    def seen(viewer):
        return decibels(viewer, expected_eyes(splats, viewer))

    plain.headset.wait_until(lambda: seen(plain) >= REQUIRED_DECIBELS)
    wanted = seen(plain) - 1
    far.headset.wait_until(lambda: seen(far) >= wanted, "the far splat's CPU order", timeout=20)
    assert seen(far) >= wanted


def test_a_smaller_region_matches_the_textbook(launch, write_scene):
    splats = tilted_cloud()
    viewer = show(launch, write_scene(splats), settings={"adaptive": 0, "quality": 2})
    assert viewer.headset.frame.projection.views[0].rect == (6, 6, 244, 212)
    assert decibels(viewer, expected_eyes(splats, viewer)) >= REQUIRED_DECIBELS


def test_a_failed_upload_brings_the_home_back(launch, build, gallery, ball, data):
    subprocess.run(build.command("make-scene", ["seeded", data / "scene.sog", "--splats", 10]),
                   check=True)
    (data / "scene-model.txt").write_text("0 " * 16)
    viewer = launch(gallery.add_scene("one-orange-ball", ball))
    viewer.await_log("Screen 11 -> 8")
    viewer.menu.key()
    viewer.menu.press("View scene")
    viewer.await_log("Scene upload failed: the model matrix is not invertible")
    viewer.headset.frames(2)
    assert np.allclose(viewer.headset.capture_eyes()[0, 0], HOME_SKY, atol=2)
