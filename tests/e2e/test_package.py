"""scripts/package, and what a user finds on unpacking its file."""

import re
import subprocess
import zipfile

import numpy as np
import pytest
from PIL import Image

from harness import ROOT
from harness.program import Program

pytestmark = pytest.mark.windows_only  # the package holds the Windows build

CONTENT = {
    "meridel-vr.exe", "openxr_loader.dll",
    *(f"assets/{path.name}" for path in (ROOT / "assets").iterdir()),
    *(f"assets/PlusJakartaSans-{name}"
      for name in ("Medium.ttf", "Bold.ttf", "ExtraBold.ttf", "OFL.txt")),
    *(f"licences/{name}.txt"
      for name in ("OpenXR-loader", "JsonCpp", "libwebp", "zlib", "MinGW-w64-and-winpthreads",
                   "GCC-runtime", "GCC-runtime-GPL-3")),
}
SYSTEM_DLLS = {"advapi32", "d2d1", "dwrite", "kernel32", "mfplat", "mfreadwrite", "msvcrt", "ntdll",
               "ole32", "windowscodecs", "winhttp"}

LOGO_CORNER, LOGO_SIDE = 50, 72  # on the menu's page
GREEN, BLUE = 1, 2


def output_of(*command):
    return subprocess.run(command, stdout=subprocess.PIPE, text=True, check=True).stdout


def assert_content(folder):
    sizes = {str(path.relative_to(folder)): path.stat().st_size
             for path in folder.rglob("*") if path.is_file()}
    assert set(sizes) == CONTENT and all(sizes.values())


def assert_binaries_stand_alone(folder):
    for name, others in [("meridel-vr.exe", {"openxr_loader", "vulkan-1"}),
                         ("openxr_loader.dll", set())]:
        dump = output_of("x86_64-w64-mingw32-objdump", "-p", "-h", "-t", folder / name)
        assert set(re.findall(r"dll name: (.+)\.dll", dump.lower())) - SYSTEM_DLLS == others
        assert "no symbols" in dump and ".debug_" not in dump


def assert_resources(program, version):
    resources = output_of("x86_64-w64-mingw32-windres", "-O", "rc", program)
    numbers = ", ".join(re.findall(r"\d+", version)[:3])
    for expected in (f"FILEVERSION {numbers}, 0", f'VALUE "ProductVersion", "{version}"',
                     'VALUE "ProductName", "Meridel VR"', "supportedOS"):
        assert expected in resources


def assert_logo(page):
    logo = Image.open(ROOT / "assets/meridel.png").convert("RGBA").resize((LOGO_SIDE, LOGO_SIDE))
    logo = np.asarray(logo, float)
    opaque = logo[..., 3] == 255
    shown = page[LOGO_CORNER:, LOGO_CORNER:][:LOGO_SIDE, :LOGO_SIDE]
    assert np.abs(shown - logo)[opaque][:, :3].mean() < 5


def test_the_package_is_whole_and_runs_wherever_it_is_unpacked(build, launch, programs, tmp_path):
    archive = output_of(ROOT / "scripts/package", "--output", tmp_path).strip()
    zipfile.ZipFile(archive).extractall(tmp_path / "Mes jeux à 場所")
    (folder,) = (tmp_path / "Mes jeux à 場所").iterdir()
    assert_content(folder)
    assert_binaries_stand_alone(folder)

    scene = tmp_path / "jardin d'été.sog"
    programs.append(Program(build.command("make-scene", ["garden", scene]), build.environment(),
                            tmp_path))
    assert programs[0].wait(300) == 0

    viewer = launch(scene.name, program=folder / "meridel-vr.exe", cwd=tmp_path, eyes=(256, 256))
    version = re.search(r"Meridel VR (\S+) starting", viewer.output)[1]
    assert version in folder.name
    assert_resources(folder / "meridel-vr.exe", version)

    viewer.await_log("Screen 0 -> 8")
    headset = viewer.headset
    headset.frames()
    sky, ground = (half.mean(axis=(0, 1)) for half in np.split(headset.capture_eyes(), 2))
    assert sky.argmax() == BLUE and ground.argmax() == GREEN

    viewer.menu.key()
    viewer.menu.point_at("Back to the scene")  # found by its shapes in the brand's font
    assert_logo(headset.image(viewer.menu.page))
    headset.capture(tmp_path / "view.png", size=(768, 768))


@pytest.mark.parametrize("origin, domain, refusal", [
    ("https://scenes.test", "scenes.test", None),
    ("https://a.b.scenes.test:8443", "scenes.test", None),
    ("http://a.scenes.test", "scenes.test", "must be https://HOST"),
    ("https://a.scenes.test/", "scenes.test", "must be https://HOST"),
    ("https://scenes.test@other.test", "scenes.test", "must be https://HOST"),
    ("https://myscenes.test", "scenes.test", "must lie under"),
    ("https://scenes.test.other.test", "scenes.test", "must lie under"),
    ("https://scenes-test", "scenes.test", "must lie under"),
    ("https://a.scenes.test", "", "must be a domain name"),
])
def test_the_gallery_is_an_https_origin_under_its_domain(origin, domain, refusal):
    result = subprocess.run(
        ["cmake", f"-DMERIDEL_GALLERY_ORIGIN={origin}", f"-DMERIDEL_GALLERY_DOMAIN={domain}",
         "-P", ROOT / "cmake/Gallery.cmake"], capture_output=True, text=True)
    assert (result.returncode != 0) == bool(refusal)
    assert (refusal or "") in result.stderr
