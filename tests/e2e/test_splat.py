"""Scene files, from the disk to the eyes."""

import io
import json
import re
import struct
import subprocess
import zipfile
import zlib

import pytest
from PIL import Image

import pictures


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


# The self-test's texture that costs most beside its reference plane and is still decoded on each
# platform: a progressive JPEG in inks holds three times its plane on Linux, one with full colour
# two and a half on Windows.
SELF_TEST_SIDE = 2048
COSTLIEST_TEXTURE = {"linux": pictures.progressive_cmyk_jpeg, "windows": pictures.progressive_jpeg}


@pytest.mark.parametrize("texture", ["the costliest decoded", "a deep one of a scene's limit"])
def test_a_self_test_texture_costs_no_more_than_its_plane_allows(launch, build, make_scene, data,
                                                                 texture):
    """Decoded and compared when its decode fits what its plane allows, refused before it is
    decoded when not: either way within the memory of the same fixture with its own texture."""
    make_scene(data / "scene.sog", "--sog-version", 2)
    fixture = data / "selftest" / "sog-v2"
    fixture.mkdir(parents=True)
    colour = (60, 140, 200)
    plane = Image.new("RGBA", (SELF_TEST_SIDE, SELF_TEST_SIDE), (*colour, 255))
    (fixture / "plane.rgba").write_bytes(plane.tobytes())
    (fixture / "fixture.json").write_text(json.dumps({"textures": {"t.webp": {
        "rgba": "plane.rgba", "width": SELF_TEST_SIDE, "height": SELF_TEST_SIDE}}}))

    def self_test(picture):
        with zipfile.ZipFile(fixture / "scene.sog", "w") as bundle:
            bundle.writestr("t.webp", picture)
        viewer = launch()
        viewer.await_log("Scene ready: 600 splats")  # loaded once the self-test has ended
        peak = viewer.headset.peak_memory()
        assert viewer.exit() == 0
        return peak, (data / "selftest/report.txt").read_text()

    with io.BytesIO() as file:
        plane.save(file, "WEBP", lossless=True)
        valid_peak, report = self_test(file.getvalue())
    assert report == f"sog-v2: PASS\nt.webp: {SELF_TEST_SIDE}x{SELF_TEST_SIDE} identical\n"

    if texture == "the costliest decoded":
        write = COSTLIEST_TEXTURE["windows" if build.windows else "linux"]
        peak, report = self_test(write(SELF_TEST_SIDE, SELF_TEST_SIDE, colour))
        compared = report.splitlines()[1]
        assert "bytes differ" in compared or compared.endswith(" identical"), report
    else:
        peak, report = self_test(pictures.deep_png(8192, 8192, colour))
        assert report.startswith("sog-v2: FAIL\nt.webp: decode failed: the picture would take ")
    print(f"{texture}: {peak >> 20} MiB at its peak, {(peak - valid_peak) / 1e6:+.0f} MB on the "
          f"fixture's own texture")
    assert peak - valid_peak < pictures.HOSTILE_MEMORY, \
        f"{peak >> 20} MiB, with its own texture {valid_peak >> 20}"


PICTURES = ("means_l.webp", "means_u.webp", "quats.webp", "scales.webp", "sh0.webp",
            "shN_centroids.webp", "shN_labels.webp")


def _zip(path, entries):
    """A ZIP file of (name, method, claimed size, CRC-32, data) entries, as given."""
    with open(path, "wb") as file:
        directory = b""
        for name, method, claimed, crc, data in entries:
            offset = file.tell()
            encoded = name.encode()
            file.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0, crc, len(data),
                                   claimed, len(encoded), 0) + encoded + data)
            directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0, 0,
                                     crc, len(data), claimed, len(encoded), 0, 0, 0, 0, 0,
                                     offset) + encoded
        start = file.tell()
        file.write(directory + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries),
                                           len(entries), len(directory), start, 0))


def _inflating(path, meta, claim):
    """Pictures that each inflate to 300 MiB of zeros, claiming `claim` bytes. 80 MB stored in
    front, which nothing reads, make the bundle as large as a real one whose pictures are that
    long, so that no bound on an entry by the bundle's size alone can tell."""
    zeros, squeezer, deflated, crc = bytes(1 << 20), zlib.compressobj(9, zlib.DEFLATED, -15), b"", 0
    for _ in range(300):
        deflated += squeezer.compress(zeros)
        crc = zlib.crc32(zeros, crc)
    deflated += squeezer.flush()
    padding = bytes(80 << 20)
    _zip(path, [("padding", 0, len(padding), zlib.crc32(padding), padding),
                ("meta.json", 0, len(meta), zlib.crc32(meta), meta),
                *[(name, 8, claim or 300 << 20, crc, deflated) for name in PICTURES]])


@pytest.mark.parametrize("kind, error", [
    ("a stray byte", "means_l.webp: the picture is too large (8192 x 8192)"),
    ("an icon", "means_l.webp: not a WebP, PNG or JPEG picture"),
    ("claims gigabytes", "the picture means_l.webp can't be read"),
    ("lies", "the picture means_l.webp can't be read")])
def test_a_hostile_sog_fails_within_the_memory_of_a_valid_one(launch, build, make_scene, tmp_path,
                                                              kind, error):
    valid = make_scene(tmp_path / "valid.sog")
    viewer = launch(valid)
    viewer.await_log("Scene uploaded: 600 splats")
    valid_peak = viewer.headset.peak_memory()
    assert viewer.exit() == 0

    with zipfile.ZipFile(valid) as bundle:
        meta = bundle.read("meta.json")
    hostile = tmp_path / "hostile.sog"
    if kind in ("claims gigabytes", "lies"):
        _inflating(hostile, meta, claim=1000 if kind == "lies" else None)
    else:
        picture = pictures.stray_byte_jpeg(8192, 8192) if kind == "a stray byte" else \
            pictures.icon(8192, 8192)
        with zipfile.ZipFile(hostile, "w") as bundle:
            bundle.writestr("meta.json", meta)
            for name in PICTURES:
                bundle.writestr(name, picture)
    viewer = launch(hostile)
    viewer.await_log(f"Loading {build.path(hostile)} failed: SOG: {error}")
    peak = viewer.headset.peak_memory()
    assert peak - valid_peak < pictures.HOSTILE_MEMORY, \
        f"{peak >> 20} MiB, a valid SOG {valid_peak >> 20}"


def _png16(width, height):
    """A 16-bit RGBA PNG of zeros, the deepest that the codecs take, in a few kilobytes a
    megapixel."""
    def chunk(kind, data):
        checksum = struct.pack(">I", zlib.crc32(kind + data))
        return struct.pack(">I", len(data)) + kind + data + checksum

    row, squeezer, stream = bytes(1 + 8 * width), zlib.compressobj(9), b""
    for _ in range(height):
        stream += squeezer.compress(row)
    stream += squeezer.flush()
    header = struct.pack(">IIBBBBB", width, height, 16, 6, 0, 0, 0)  # RGBA, 16 bits a channel
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", stream) +
            chunk(b"IEND", b""))


def _picture(kind, width, height):
    """A flat picture of these measures: a lossless WebP as an encoder writes one, or the costliest
    of the other formats to decode."""
    if kind == "16-bit PNG":
        return _png16(width, height)
    with io.BytesIO() as file:
        picture = Image.new("RGB", (width, height))
        if kind == "progressive JPEG":
            picture.save(file, "JPEG", progressive=True, subsampling=0, quality=90)
        else:
            picture.save(file, "WEBP", lossless=True)
        return file.getvalue()


# The most pixels that any picture of a SOG had: a pixel for each of 32 million splats, and the
# padding of a rectangle.
FORMER_PICTURE_LIMIT = 1 << 25


def _rows(values, width, limit):
    """The rows of a picture of `values` values, `width` pixels wide: as many as they need; as many
    as the reader accepts, those rounded up to a multiple of 4 as the converters write them; or as
    many as it took before, twice the values and 65,536 more."""
    rows = max(-(-values // width), 1)
    if limit == "rounded":
        return -(-rows // 4) * 4
    if limit == "twice":
        return min((2 * values + (1 << 16)) // width, FORMER_PICTURE_LIMIT // width)
    return rows


def _flat_sog(path, count, palette, kind, limit=None, width=4096, broken=False):
    """A bundle of `count` splats and a palette of `palette` entries of one band, all of zeros,
    whose pictures have the rows of `_rows`. A broken one has a range too short, which is found
    once every picture has been decoded."""
    meta = {"version": 3, "count": count,
            "means": {"mins": [-1, -1] if broken else [-1, -1, -1], "maxs": [1, 1, 1],
                      "files": ["means_l", "means_u"]},
            "scales": {"codebook": [-4] * 256, "files": ["scales"]},
            "quats": {"files": ["quats"]},
            "sh0": {"codebook": [0] * 256, "files": ["sh0"]},
            "shN": {"bands": 1, "count": palette, "codebook": [0] * 256,
                    "files": ["shN_centroids", "shN_labels"]}}
    measures = {name: (width, _rows(count, width, limit)) for name in
                ("means_l", "means_u", "scales", "quats", "sh0", "shN_labels")}
    measures["shN_centroids"] = (192, _rows(3 * palette, 192, limit))
    with zipfile.ZipFile(path, "w") as bundle:
        bundle.writestr("meta.json", json.dumps(meta))
        made = {}
        for name, size in measures.items():
            made.setdefault(size, _picture(kind, *size))
            bundle.writestr(name, made[size])
    return path


def _loaded_or_refused(path):
    where = re.escape(str(path))
    return re.compile(f"Loaded {where}: |Loading {where} failed: ")


@pytest.mark.parametrize("kind", ["16-bit PNG", "progressive JPEG"])
def test_a_sog_whose_pictures_sit_at_their_limits_costs_what_a_valid_one_does(launch, build,
                                                                               tmp_path, kind):
    """Flat pictures in the formats that cost the most to decode, each with as many pixels as its
    count allows: they are decoded as many at once as their decodes' peaks fit in memory, so the
    scene costs what one of its size with pictures as an encoder writes them does."""
    count, palette, width = 4 << 20, 1 << 16, 4000
    valid = _flat_sog(tmp_path / "valid.sog", count, palette, "WebP", width=width)
    viewer = launch(valid)
    viewer.await_log(f"Loaded {build.path(valid)}: {count} splats", timeout=600)
    viewer.await_log("Scene upload")  # done or refused by this GPU, the same for both
    valid_peak = viewer.headset.peak_memory()
    assert viewer.exit() == 0

    edge = _flat_sog(tmp_path / "edge.sog", count, palette, kind, "rounded", width=width)
    viewer = launch(edge)
    # Refused, it says why at once rather than after the wait.
    assert "Loaded" in viewer.await_log(_loaded_or_refused(build.path(edge)), timeout=600)
    assert viewer.logged(f"Loaded {build.path(edge)}: {count} splats")
    viewer.await_log("Scene upload")
    peak = viewer.headset.peak_memory()
    assert peak - valid_peak < pictures.HOSTILE_MEMORY, \
        f"{peak >> 20} MiB, a valid SOG {valid_peak >> 20}"


@pytest.mark.parametrize("limit", ["twice", "rounded"])
def test_a_large_sog_whose_pictures_sit_at_their_limit_costs_what_a_valid_one_does(
        launch, build, tmp_path, limit):
    """16 million splats, whose seven pictures each have as many rows as the reader takes, or as
    it took before: taken or refused, the scene costs what one with a pixel a value does."""
    count, palette, width = 16 << 20, 1 << 16, 4000
    valid = _flat_sog(tmp_path / "valid.sog", count, palette, "WebP", width=width)
    viewer = launch(valid)
    viewer.await_log(f"Loaded {build.path(valid)}: {count} splats", timeout=600)
    viewer.await_log("Scene upload")
    valid_peak = viewer.headset.peak_memory()
    assert viewer.exit() == 0

    edge = _flat_sog(tmp_path / "edge.sog", count, palette, "WebP", limit, width=width)
    viewer = launch(edge)
    if "Loaded" in viewer.await_log(_loaded_or_refused(build.path(edge)), timeout=600):
        viewer.await_log("Scene upload")
    peak = viewer.headset.peak_memory()
    print(f"{limit}: {peak >> 20} MiB, a valid SOG {valid_peak >> 20}")
    assert peak - valid_peak < pictures.HOSTILE_MEMORY, \
        f"{peak >> 20} MiB, a valid SOG {valid_peak >> 20}"


@pytest.mark.parametrize("count", [4_700_000, 8 << 20])
@pytest.mark.parametrize("limit", ["twice", "rounded"])
def test_a_sog_that_fails_once_its_pictures_are_decoded_costs_no_more_than_they_need(
        launch, build, make_scene, tmp_path, count, limit):
    """A scene whose range is found too short once its pictures are decoded: the pictures that the
    reader takes cost no more than the pixels that its count needs, and larger ones nothing."""
    small = make_scene(tmp_path / "small.sog")
    viewer = launch(small)
    viewer.await_log("Scene uploaded: 600 splats")
    small_peak = viewer.headset.peak_memory()
    assert viewer.exit() == 0

    hostile = _flat_sog(tmp_path / "hostile.sog", count, 1 << 16, "WebP", limit, broken=True)
    viewer = launch(hostile)
    line = viewer.await_log(f"Loading {build.path(hostile)} failed: SOG: ", timeout=600)
    peak = viewer.headset.peak_memory()
    print(f"{limit} {count}: {peak >> 20} MiB, a SOG of 600 splats {small_peak >> 20}: {line}")
    needed = 7 * 4 * count if limit == "rounded" else 0
    assert peak - small_peak < needed + pictures.HOSTILE_MEMORY, \
        f"{peak >> 20} MiB, a SOG of 600 splats {small_peak >> 20}"


# A small scene's palette may take 16 MiB, which with two bands is this many entries.
LARGEST_SMALL_PALETTE = (16 << 20) // (4 * 3 * 8)


@pytest.mark.parametrize("entries, rows, error", [
    (LARGEST_SMALL_PALETTE, -(-LARGEST_SMALL_PALETTE // 64), None),
    (4 << 20, 1 << 16,
     f"too many palette entries ({4 << 20}; at most {LARGEST_SMALL_PALETTE})")])
def test_a_palette_costs_no_more_than_its_splats_allow(launch, build, make_scene, tmp_path,
                                                      entries, rows, error):
    """The largest palette that a small scene may claim is read whole, at the cost of a valid scene;
    a larger one is refused before its pictures are read."""
    valid = make_scene(tmp_path / "valid.sog")
    viewer = launch(valid)
    viewer.await_log("Scene uploaded: 600 splats")
    valid_peak = viewer.headset.peak_memory()
    assert viewer.exit() == 0

    hostile = tmp_path / "palette.sog"
    with zipfile.ZipFile(valid) as source, zipfile.ZipFile(hostile, "w") as bundle:
        meta = json.loads(source.read("meta.json"))
        meta["shN"]["count"] = entries
        bundle.writestr("meta.json", json.dumps(meta))
        for name in PICTURES:
            bundle.writestr(name, _png16(64 * 8, rows) if name == "shN_centroids.webp" else
                            source.read(name))
    viewer = launch(hostile)
    if error:
        viewer.await_log(f"Loading {build.path(hostile)} failed: SOG: {error}")
    else:
        viewer.await_log(f"Loaded {build.path(hostile)}: 600 splats, SH bands 2, in ")
        viewer.await_log("Scene uploaded: 600 splats")
    peak = viewer.headset.peak_memory()
    assert peak - valid_peak < pictures.HOSTILE_MEMORY, \
        f"{peak >> 20} MiB, a valid SOG {valid_peak >> 20}"
