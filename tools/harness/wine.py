"""One warm Wine prefix and one display, shared by all who run this checkout's Windows programs.

The first user starts a keeper process, which owns Xvfb and the Wine server. It ends them a few
seconds after the last user has gone, however that user went.
"""

import contextlib
import fcntl
import os
import subprocess
import sys
import time
from pathlib import Path

from gallery import Authority
from harness import BUILD, ROOT, Failure, display

# Wine's loader lies just below 2 GB, and the kernel may start the loader's heap anywhere in the
# gigabyte above it: now and then over the addresses that Wine keeps for every Windows process,
# which then can't start or has its memory overwritten. Without that randomness the heap starts
# right after the loader, as Wine expects.
LAUNCH = ["setarch", "--addr-no-randomize", "wine"]

PREFIX = BUILD / "wine"
STATE = BUILD / "wine-host"
LINGER_SECONDS = 5

SETTINGS = {
    "LC_ALL": "C.UTF-8",
    "WINEPREFIX": str(PREFIX),
    "WINEDEBUG": os.environ.get("WINEDEBUG", "-all"),
    # Without the debugger a crash ends the program instead of hanging it.
    "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d",
}


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# Wine's processes count as elevated, so the OpenXR loader looks nowhere but in the registry.
REGISTRY = [
    (r"HKLM\Software\Khronos\OpenXR\1", "ActiveRuntime",
     windows_path(BUILD / "windows/headset/headset.json")),
    (r"HKCU\Software\Wine\Fonts\Replacements", "Segoe UI", "DejaVu Sans"),
    (r"HKCU\Software\Wine", "Version", "win10"),
]


def environment():
    """The variables to run `wine` with. They hold for as long as the calling process lives."""
    (STATE / "users").mkdir(parents=True, exist_ok=True)
    with _locked("door"):
        (STATE / "users" / str(os.getpid())).touch()
        if not _keeper_lives():
            _start_keeper()
        return {**SETTINGS, "DISPLAY": (STATE / "display").read_text()}


@contextlib.contextmanager
def _locked(name, flags=0):
    with open(STATE / f"{name}.lock", "w") as file:
        fcntl.flock(file, fcntl.LOCK_EX | flags)
        yield


def _keeper_lives():
    try:
        with _locked("keeper", fcntl.LOCK_NB):
            return False
    except BlockingIOError:
        return True


def _start_keeper():
    with open(STATE / "keeper.log", "w") as log:
        keeper = subprocess.Popen(
            [sys.executable, "-c", "from harness import wine; wine._keep()"], cwd=ROOT / "tools",
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log, start_new_session=True)
    with keeper.stdout:
        if not keeper.stdout.readline():
            raise Failure("Wine didn't start:\n" + (STATE / "keeper.log").read_text())


def _has_users():
    for user in (STATE / "users").iterdir():
        if Path("/proc", user.name).exists():
            return True
        user.unlink()
    return False


def _keep():
    with contextlib.ExitStack() as last, _locked("keeper"), display.virtual() as name:
        os.environ.update(SETTINGS, DISPLAY=name)

        def run(*command, check=True):
            subprocess.run(command, stdout=sys.stderr, check=check)

        PREFIX.mkdir(exist_ok=True)
        run("wineserver", "-k", check=False)  # one left by a keeper that was killed
        try:
            run("wineserver", "-p")
            for key, value, text in REGISTRY:
                run(*LAUNCH, "reg", "add", key, "/v", value, "/d", text, "/f")
            run(*LAUNCH, *Authority().wine_command())
            # Without a window Wine's desktop ends. The program that starts it again is slow, and
            # its pipes stay open in it. rundll32 returns once the desktop is there.
            subprocess.Popen([*LAUNCH, "notepad"], stdout=sys.stderr)
            run(*LAUNCH, "rundll32")
            (STATE / "display").write_text(name)
            print("ready", flush=True)
            while True:
                time.sleep(LINGER_SECONDS)
                with contextlib.ExitStack() as door:
                    door.enter_context(_locked("door"))
                    if not _has_users():
                        last.push(door.pop_all())  # nobody comes in until all has gone
                        return
        finally:
            run("wineserver", "-k", check=False)


if __name__ == "__main__":
    os.execvpe(sys.argv[1], sys.argv[1:], {**os.environ, **environment()})
