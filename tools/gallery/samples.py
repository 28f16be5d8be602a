"""Generates the sample gallery that scripts/run shows:  python3 -m gallery.samples FOLDER"""

import concurrent.futures
import dataclasses
import hashlib
import io
import shutil
import sys
from pathlib import Path

from . import sights
from .folder import GalleryFolder
from .landscape import Landscape, Theme
from .sounds import add_sounds

#: Where a visit begins, looking down -Z. The ground is level at y = 0 for 7 m around the origin.
START = (0, 1.6, 2)
_THUMBNAIL_SIZE = 384


@dataclasses.dataclass(frozen=True)
class Sample:
    name: str
    description: str
    theme: Theme

    @property
    def id(self):
        return "sample-" + self.name.lower().replace(" ", "-")


def _sample(name, description, thing, colours, night=False):
    return Sample(name, description, Theme(*colours.split(), thing, night))


# The colours are a Theme's, in order: zenith, horizon, ground, peaks, leaves and accent.
SAMPLES = [
    _sample("Blossom Valley", "Cherry trees in flower below the last snow.", "tree",
            "#3f86e0 #d5ecff #6fae4b #f2f5ff #f27fb0 #ffe9f2"),
    _sample("Crystal Night", "A field of crystals that glow under the moon.", "crystal",
            "#070a2b #3b2f8f #1c2150 #5a5fb0 #27b7ff #e4fbff", night=True),
    _sample("Autumn Glade", "Maples in the low sun of October.", "tree",
            "#5b8fc9 #ffd9a0 #9a8a3a #8a6a58 #e2481b #ffc23d"),
    _sample("Winter Pines", "Fresh snow, and not a footprint in it.", "pine",
            "#2f6fcf #cfe4ff #e6eefb #a9bddf #1c5a4a #ffffff"),
    _sample("Toadstool Wood", "Either they are very large or you are very small.", "mushroom",
            "#2fa3a8 #e8f7c8 #4f9440 #3f7a68 #e5322d #fff7e8"),
    _sample("Desert Temple", "What the dunes have left of it.", "pillar",
            "#d9566b #ffc878 #dca45f #b5562f #f3dcb2 #fff0b0"),
    _sample("Violet Dusk", "Jacarandas, just after sunset.", "tree",
            "#35267d #ff9f8a #4b5a6e #5b3f86 #8a55e6 #ecc6ff"),
    _sample("Alpine Meadow", "High summer above the last village.", "pine",
            "#1668d9 #bfe3ff #79b83f #eef2f8 #1f6b35 #e8e04f"),
    _sample("Ember Field", "The mountain is only sleeping.", "crystal",
            "#1a0508 #b3301a #2b1a1c #40201e #ff4b14 #ffe27a", night=True),
    _sample("Glowcap Hollow", "The wood has lamps of its own.", "mushroom",
            "#03141f #0c5560 #0f3336 #1c5666 #1fd6b0 #e2ffb8", night=True),
    _sample("Golden Grove", "Aspens on the clearest day of the year.", "tree",
            "#0f58c4 #9fd2ff #b79a3c #8794ad #f2ae12 #fff29a"),
    _sample("Lantern Circle", "Somebody keeps them burning.", "pillar",
            "#0a1233 #3d5aa0 #22384a #4a5f8f #9aa3b8 #ffb347", night=True),
    _sample("Rose Quartz", "A salt flat where stones grow.", "crystal",
            "#56b7d9 #ffe3ec #f3dfe0 #c79ac0 #ee4f9b #fff0f8"),
    _sample("Northern Forest", "Green light over the tree line.", "pine",
            "#050d24 #22c48f #8fb4c4 #35607a #0d3a3c #9dffd8", night=True),
    _sample("Mint Morning", "Mist lifting from an orchard.", "tree",
            "#79c7d4 #fff4d6 #8cc06a #6f9f95 #2f9c5c #d9f27a"),
    _sample("Amber Caps", "An evening among the chanterelles.", "mushroom",
            "#6a3fa0 #ffb870 #6b6a35 #70486a #ff9a1f #fff3c4"),
]


def _generate(index):
    cloud = Landscape(SAMPLES[index].theme, seed=index).cloud
    thumbnail = io.BytesIO()
    cloud.picture(START, (0, 2.6, -6), _THUMBNAIL_SIZE).save(thumbnail, "JPEG", quality=90)
    return cloud.splat_file(), thumbnail.getvalue()


# The first two are joined by portals.
_SIGHTS = {SAMPLES[0].id: sights.guided(START, SAMPLES[1]),
           SAMPLES[1].id: sights.way_back(SAMPLES[0])}


def _document(gallery, sample, splats):
    return {"loadedModelUrl": gallery.add_file(f"{sample.id}/scene.splat", splats),
            "orbitCameraSettings": {"cameraPosition": START},
            **_SIGHTS.get(sample.id, {})}


def _fill(gallery):
    with concurrent.futures.ProcessPoolExecutor() as pool:
        generated = pool.map(_generate, range(len(SAMPLES)))
    for rank, (sample, (splats, thumbnail)) in enumerate(zip(SAMPLES, generated)):
        document = add_sounds(gallery, _document(gallery, sample, splats), sample.theme.night)
        gallery.add_scene(sample.id, None, document, name=sample.name,
                          thumbnail=thumbnail, description=sample.description,
                          ownerDisplayName="Meridel samples", featured=rank == 0,
                          views=48_000 // (rank + 1) ** 2,
                          createdAt=f"2025-06-{rank + 1:02}T12:00:00Z")


def make_samples(folder):
    """Fills a folder that is the samples' alone, unless this very code has filled it before."""
    sources = b"".join(path.read_bytes() for path in sorted(Path(__file__).parent.glob("*.py")))
    stamp, recipe = folder / "recipe", hashlib.sha256(sources).hexdigest()
    if stamp.exists() and stamp.read_text() == recipe:
        return
    if stamp.exists():
        shutil.rmtree(folder)
    _fill(GalleryFolder(folder))
    stamp.write_text(recipe)


if __name__ == "__main__":
    make_samples(Path(sys.argv[1]))
