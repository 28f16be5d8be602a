"""The folder that a gallery serves."""

import json
import shutil
from pathlib import Path
from urllib.parse import quote

from .authority import ORIGIN


def _place(target, content):
    """Writes bytes or text, or links to a file or folder that exists."""
    target.parent.mkdir(parents=True, exist_ok=True)
    if target.is_dir() and not target.is_symlink():
        shutil.rmtree(target)
    target.unlink(missing_ok=True)
    if isinstance(content, Path):
        target.symlink_to(content.resolve(strict=True))
    else:
        target.write_bytes(content.encode() if isinstance(content, str) else content)


class GalleryFolder:
    """Fills "catalog.json", "scenes/ID.json", "thumbnails/ID" and "files/".

    Wherever content is asked for, it is bytes, a text, or the Path of something to link to.
    """

    def __init__(self, folder):
        self.folder = Path(folder)

    def add_file(self, name, content):
        """Offers a file, or a whole folder, and returns its URL."""
        _place(self.folder / "files" / name, content)
        return f"{ORIGIN}/files/{quote(name)}"

    def add_scene(self, scene_id, splats=None, document=None, *, name=None, thumbnail=None,
                  listed=True, **entry):
        """Publishes a scene and returns its id.

        `splats` is the Path of a splat file or of a folder with "lod-meta.json"; without it,
        `document` must name the file. `document` holds the further keys of the scene's document,
        and `entry` those of its catalog entry, such as `views` and `ownerDisplayName`.
        """
        name = scene_id if name is None else name
        data = {"name": name}
        if splats is not None:
            url = self.add_file(f"{scene_id}/{splats.name}", splats)
            data["loadedModelUrl"] = f"{url}/lod-meta.json" if splats.is_dir() else url
        self.set_document(scene_id, {"data": data | (document or {})})
        if thumbnail is not None:
            _place(self.folder / "thumbnails" / scene_id, thumbnail)
        if listed:
            others = [other for other in self.catalog() if other["id"] != scene_id]
            self.set_catalog([*others, {"id": scene_id, "name": name, **entry}])
        return scene_id

    def set_document(self, scene_id, document):
        """Replaces a scene's whole document with a dict, or with content that needn't be JSON."""
        content = json.dumps(document) if isinstance(document, dict) else document
        _place(self.folder / "scenes" / f"{scene_id}.json", content)

    def catalog(self):
        path = self.folder / "catalog.json"
        return json.loads(path.read_text())["splats"] if path.exists() else []

    def set_catalog(self, entries):
        _place(self.folder / "catalog.json", json.dumps({"splats": entries}))
