"""A small world with a little of everything, and the ways through it.

Its gallery scenes are of every kind of file. Each has a tour, sounds, and, seen from any stop, a
hotspot and two portals to the next scene: one that asks first, and a shortcut.
"""

import contextlib
import io
import subprocess
import sys
import tempfile
from pathlib import Path

from PIL import Image

from gallery import Gallery, faults
from harness import Failure
from harness.headset import Headset, State
from harness.scans import prolong, write_room
from harness.splats import KINDS, write_scene
from harness.viewer import Screen, Viewer

# In the stage, for a head at its start.
HOTSPOT, PORTAL, SHORTCUT, BALL = (-3, 1.6, -3), (0, 1.6, -4), (0, 1.6, 4), (2, 1.6, -2)
BALL_COLOUR = (230, 120, 20)
SCAN_TITLE = "Sample room"
TRACK_PITCH, HOTSPOT_PITCH, EMITTER_PITCH = 500, 900, 1300
SOUND_LEVEL = 0.25
SURFACE_READY = "Teleport: the scene's surface is ready"
SCENE_OPENED = "Lookfar scene uploaded"

# The files have +Y down and +Z ahead, the documents +Y up and +Z ahead.
_BALLS = [((2, -1.6, 2), 0.3, BALL_COLOUR),
          *(((x / 25, 0, z / 25), 0.05, (90, 90, 90)) for x in range(-20, 20) for z in range(25, 75))]


def scene_id(number):
    return f"world-scene-{number:03}"


def _in_document(x, y, z):
    return [x, y, -z]


class World:
    """Fills a gallery with `count` scenes, and a data folder with one scan."""

    def __init__(self, gallery, data, scratch, count, preset="release"):
        self.gallery, self.count = gallery, count
        self._scratch, self._preset = scratch, preset
        self.room = data / "scans/20260304-090000"
        self.write_scan()
        self._sounds = {pitch: self._publish_tone(pitch, kind) for pitch, kind in
                        ((TRACK_PITCH, "ogg"), (HOTSPOT_PITCH, "wav"), (EMITTER_PITCH, "mp3"))}
        files = [write_scene(scratch, kind, *_BALLS) for kind in KINDS]
        for number in range(count):
            picture = io.BytesIO()
            Image.new("RGB", (48, 32), (60, number % 256, 220)).save(
                picture, ("PNG", "JPEG", "WEBP")[number % 3])
            gallery.add_scene(scene_id(number), files[number % len(files)], self.document(number),
                              name=f"Scene {number}", thumbnail=picture.getvalue())

    def write_scan(self):
        self.room.parent.mkdir(parents=True, exist_ok=True)
        write_room(self.room, 1, self._preset)
        (self.room / "project.json").write_text(f'{{"title": "{SCAN_TITLE}"}}')

    def _publish_tone(self, pitch, kind):
        path = self._scratch / f"{pitch}.{kind}"
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                        f"aevalsrc={SOUND_LEVEL}*sin({pitch}*2*PI*t):s=48000:d=2",
                        "-q:a", "4", path], check=True)
        return self.gallery.add_file(f"sounds/{path.name}", path)

    def document(self, number):
        following = (number + 1) % self.count
        return {
            "loopMode": "none",
            "waypoints": [{"position": _in_document(0, 1.6, z), "name": f"Stop {index}",
                           "duration": 500} for index, z in enumerate((0, -0.1))],
            "hotspots": [{"position": _in_document(*HOTSPOT), "title": "The well", "scale": 1,
                          "information": f"Of scene {number}.", "audioLoop": True,
                          "audioUrl": self._sounds[HOTSPOT_PITCH], "audioVolume": 1}],
            "portals": [{"position": _in_document(*place), "targetSceneId": scene_id(following),
                         "targetSceneName": name, "confirmNavigation": place == PORTAL}
                        for name, place in (("Onward", PORTAL), ("Shortcut", SHORTCUT))],
            "audioEmitters": [{"url": self._sounds[EMITTER_PITCH], "volume": 1,
                               "spatialSound": False}],
            # Every other scene changes the track.
            "crossSceneAudio": {"enabled": True, "volume": 1, "loop": True,
                                "url": f"{self._sounds[TRACK_PITCH]}?take={number // 2}"},
        }


@contextlib.contextmanager
def visitable_world(build, count, environment=None, validate=True, crashes=None):
    """For the scripts, which have no fixtures: a World, and what starts a viewer in it.

    With `crashes` (a harness.crashes.Crashes), each viewer runs in a folder of its own, which is
    kept when the viewer crashed.
    """
    with contextlib.ExitStack() as stack:
        folder = Path(stack.enter_context(tempfile.TemporaryDirectory()))
        gallery = stack.enter_context(Gallery(folder / "gallery"))
        viewers = []

        def launch(*arguments):
            viewer = Viewer(build, Headset((32, 32)), ["--data", folder / "data", *arguments],
                            gallery.environment | {"LP_NUM_THREADS": "2"} | (environment or {}),
                            validate, **(crashes.watch(folder / "data") if crashes else {}))
            viewers.append(stack.enter_context(contextlib.closing(viewer)))
            if crashes:
                crashes.started(viewer)
            viewer.headset.go_to(State.FOCUSED)
            viewer.headset.frames()
            return viewer

        try:
            yield World(gallery, folder / "data", folder, count), launch
        except Failure:
            for viewer in viewers:
                print(*viewer.lines[-100:], sep="\n", file=sys.stderr)
            raise
        finally:
            # While the data folder and the viewers' ends are still there to be read.
            if crashes:
                crashes.keep()


_SCAN = ["My scans", SCAN_TITLE]
# For each screen: a download that the way to it doesn't need, and the buttons from the home page.
_WAYS = {
    Screen.HOME: ("/api/lookfar-catalog", []),
    Screen.MY_SCANS: ("/api/lookfar-catalog", ["My scans"]),
    Screen.SCAN: ("/api/lookfar-catalog", _SCAN),
    Screen.DELETE_SCAN: ("/api/lookfar-catalog", [*_SCAN, "Delete from headset"]),
    Screen.RENAME_SCAN: ("/api/lookfar-catalog", [*_SCAN, "Rename"]),
    Screen.OPENING_SCAN: ("/api/lookfar-catalog", _SCAN),
    Screen.SCENE_CARD: ("/api/scene-thumbnail/*", []),
    Screen.OPENING_SCENE: ("/files/*", []),
    Screen.IN_SCENE: ("/files/sounds/*", []),
    Screen.PORTALS: ("/files/sounds/*", ["Scenes"]),
}


def stall_on(screen, world, launch):
    """Returns a viewer on that screen, with a download behind it that never goes on.

    `launch(*arguments)` starts a viewer in the world. A scan that is opening takes minutes.
    """
    download, labels = _WAYS[screen]
    stall = world.gallery.route(download, faults.Stall(after=10))
    viewer = launch(scene_id(0)) if download.startswith("/files/") else launch()
    viewer.headset.wait_until(stall.reached.is_set, "the download")

    if screen == Screen.PORTALS:
        viewer.menu.key()
    for label in labels:
        viewer.menu.press(label)
    if screen == Screen.OPENING_SCAN:
        prolong(world.room)
        viewer.menu.press("See it in 3D")
    elif screen == Screen.SCENE_CARD:
        viewer.menu.open_a_card()
    viewer.headset.wait_until(lambda: viewer.screen == screen, f"the screen {screen.name}")
    return viewer
