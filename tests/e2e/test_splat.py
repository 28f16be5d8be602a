"""Scene files, from the disk to the eyes."""

import json
import subprocess
import zipfile

import pytest
from PIL import Image


@pytest.fixture
def make_scene(build):
    """Writes the seeded ball, 1 m in radius around 0 1 -3, with the platform's own tool."""

    def make(path, *options):
        arguments = ["seeded", path, "--splats", 600, "--sh-bands", 2, *options]
        subprocess.run(build.command("make-scene", arguments), env=build.environment(), check=True,
                       timeout=300)
        return path

    return make


@pytest.mark.parametrize("name, bands", [
    ("room #2.ply", 2), ("room #2.compressed.ply", 2), ("room #2.splat", 0), ("room #2.SOG", 2),
    ("META.JSON", 2)])
def test_every_format_is_shown_from_an_awkward_path(launch, build, make_scene, tmp_path, name,
                                                    bands):
    scene = make_scene(tmp_path / "scènes #1 部屋" / name)
    viewer = launch(scene)
    viewer.await_log(f"Loaded {build.path(scene)}: 600 splats, SH bands {bands}, in ")
    viewer.await_log("Scene uploaded: 600 splats")
    viewer.headset.frames(3)

    # The ball is red towards +X and green towards +Y.
    eye = viewer.headset.capture_eyes(tmp_path / "eyes.png").astype(int)
    left, right, top, bottom = eye[77, 50], eye[77, 80], eye[62, 65], eye[92, 65]
    assert right[0] > left[0] + 30 and top[1] > bottom[1] + 30


def test_a_broken_file_is_reported_and_the_viewer_runs_on(launch, build, make_scene, tmp_path):
    scene = make_scene(tmp_path / "cut.ply")
    scene.write_bytes(scene.read_bytes().replace(b"vertex 600", b"vertex 4000000000"))
    viewer = launch(scene)
    viewer.await_log(f"Loading {build.path(scene)} failed: the PLY ends inside its splat rows")
    viewer.headset.frames(5)
    assert viewer.headset.frame.projection
    assert not viewer.logged("Scene ready")


def test_the_data_folder_has_a_scene_its_matrix_and_the_self_test(launch, make_scene, data):
    scene = make_scene(data / "scene.sog", "--sog-version", 2)
    (data / "scene-model.txt").write_text("1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,-1,1")
    fixture = data / "selftest" / "sog-v2"
    fixture.mkdir(parents=True)
    (fixture / "scene.sog").write_bytes(scene.read_bytes())
    with zipfile.ZipFile(scene) as bundle, Image.open(bundle.open("sh0.webp")) as picture:
        (fixture / "sh0.rgba").write_bytes(picture.convert("RGBA").tobytes())
        texture = {"rgba": "sh0.rgba", "width": picture.width, "height": picture.height}
    (fixture / "fixture.json").write_text(json.dumps({"textures": {"sh0.webp": texture}}))

    viewer = launch()
    viewer.await_log("Scene ready: 600 splats")
    assert viewer.logged("Model matrix from")
    assert (data / "selftest/report.txt").read_text() == "sog-v2: PASS\nsh0.webp: 25x24 identical\n"
    assert not viewer.logged("Scene uploaded")  # it is offered on the menu, not shown unasked
