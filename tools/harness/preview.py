"""What scripts/run does without a headset: it looks around in the viewer and saves pictures."""

import contextlib
import re
import sys

from gallery import Gallery
from gallery.samples import SAMPLES, make_samples
from harness import BUILD, Failure
from harness.build import Build
from harness.headset import Headset, State
from harness.scans import write_room
from harness.sim import FAILED
from harness.viewer import Viewer

RELEASE = Build("release")
FOLDER = BUILD / "run"
DATA = FOLDER / "data"
PICTURES = FOLDER / "pictures"
GARDEN = FOLDER / "garden.sog"  # what scripts/run passes when it is given nothing
SAMPLE_SCAN = DATA / "scans/sample-room"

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
    """Ends with the menu open. False if the scene didn't open, of which the log says why."""
    headset = viewer.headset
    if not SCENE_SHOWN.search(viewer.await_log(SCENE_SETTLED)):
        return False
    save(viewer, "scene")
    for name, yaw in (("scene-left", 60), ("scene-right", -60)):
        headset.place_head(0, 1.6, 0, yaw)
        save(viewer, name)
    headset.place_head(0, 1.6, 0)
    viewer.menu.key()
    viewer.menu.point_at("Back to the scene")
    save(viewer, "menu")
    return True


def visit_the_gallery(viewer, gallery):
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
    mark = viewer.mark()
    viewer.menu.press("View in VR")
    headset.place_head(0, 1.6, 0)
    viewer.await_log(SCENE_SETTLED, mark)
    save(viewer, "gallery-scene")


def look_around(viewer, gallery):
    viewer.headset.go_to(State.FOCUSED)
    if not viewer.logged(SCENE_ASKED_FOR):
        visit_the_gallery(viewer, gallery)
    elif look_at_scene(viewer) and viewer.logged(f"Scene file {GARDEN}"):
        viewer.menu.press("Lookfar")
        visit_the_gallery(viewer, gallery)


def preview(arguments):
    PICTURES.mkdir(parents=True, exist_ok=True)
    for old in PICTURES.glob("*.png"):
        old.unlink()
    make_samples(FOLDER / "gallery")
    if not SAMPLE_SCAN.exists():
        write_room(SAMPLE_SCAN)

    headset = Headset(eyes=(800, 800), timeout=TIMEOUT_SECONDS)
    with Gallery(FOLDER / "gallery") as gallery, contextlib.closing(Viewer(
            RELEASE, headset, ["--data", DATA, *arguments], gallery.environment, validate=False,
            echo=(sys.stdout, sys.stderr))) as viewer:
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
