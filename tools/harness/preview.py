"""What scripts/run does without a headset: it looks around in the viewer and saves pictures."""

import contextlib
import re
import sys

from gallery import Gallery
from gallery.samples import SAMPLES, make_samples
from harness import BUILD, Failure
from harness.build import Build
from harness.headset import Headset, State
from harness.sim import FAILED
from harness.viewer import Viewer

RELEASE = Build("release")
FOLDER = BUILD / "run"
DATA = FOLDER / "data"
PICTURES = FOLDER / "pictures"

# The software driver takes seconds for a frame of a large scene.
TIMEOUT_SECONDS = 600

RING_CENTRE = (0, 1.35, -2.1)
FRONT_CARD = (0, 1, -0.85)

SCENE_ASKED_FOR = re.compile(r"^Scene (file |.* from Lookfar)")
SCENE_SHOWN = re.compile(r"^Screen \d+ -> 8$")
SCENE_SETTLED = re.compile(
    SCENE_SHOWN.pattern + r"|^error: Loading |upload failed|scene didn't open|no renderer")


def save(viewer, name):
    viewer.headset.frames(2)
    viewer.headset.capture(PICTURES / f"{name}.png")


def look_at_scene(viewer):
    headset = viewer.headset
    if not SCENE_SHOWN.search(viewer.await_log(SCENE_SETTLED)):
        return
    save(viewer, "scene")
    for name, yaw in (("scene-left", 60), ("scene-right", -60)):
        headset.place_head(0, 1.6, 0, yaw)
        save(viewer, name)
    headset.place_head(0, 1.6, 0)
    viewer.menu.key()
    viewer.menu.point_at("Back to the scene")
    save(viewer, "menu")


def choose_a_scene(viewer, gallery):
    headset = viewer.headset
    headset.look_at(RING_CENTRE)
    headset.right.point_at(FRONT_CARD)
    headset.wait_until(lambda: len(gallery.requests("/api/scene-thumbnail/*")) >= len(SAMPLES),
                       "the thumbnails")
    headset.seconds(1)  # the last of them is taken with the next batch
    save(viewer, "home")
    headset.right.click()
    viewer.menu.point_at("View in VR")
    save(viewer, "card")
    viewer.menu.press("View in VR")
    headset.place_head(0, 1.6, 0)


def look_around(viewer, gallery):
    viewer.headset.go_to(State.FOCUSED)
    if not viewer.logged(SCENE_ASKED_FOR):
        choose_a_scene(viewer, gallery)
    look_at_scene(viewer)


def preview(arguments):
    PICTURES.mkdir(parents=True, exist_ok=True)
    for old in PICTURES.glob("*.png"):
        old.unlink()
    make_samples(FOLDER / "gallery")

    with Gallery(FOLDER / "gallery") as gallery, contextlib.closing(Viewer(
            RELEASE, Headset(eyes=(800, 800), timeout=TIMEOUT_SECONDS), ["--data", DATA, *arguments],
            gallery.environment, validate=False, echo=(sys.stdout, sys.stderr))) as viewer:
        try:
            look_around(viewer, gallery)
        except Failure:
            if not viewer.ended_before_session:
                raise
        code = viewer.exit()
        viewer.check()
    if pictures := sorted(path.name for path in PICTURES.iterdir()):
        print(f"== Pictures of what the headset saw are in {PICTURES}: {', '.join(pictures)}")
    return code


if __name__ == "__main__":
    try:
        sys.exit(preview(sys.argv[1:]))
    except Failure as failure:
        print("run:", failure, file=sys.stderr)
        sys.exit(FAILED)
