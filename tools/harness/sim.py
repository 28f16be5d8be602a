"""Runs the built viewer on the simulated headset, driven by a script: see docs/testing.md."""

import argparse
import contextlib
import sys
from pathlib import Path

from gallery import Gallery, offline_environment
from harness import Failure
from harness.build import Build
from harness.script import Script
from harness.sound import SoundServer
from harness.viewer import Viewer

FAILED = 70


def parse_options():
    parser = argparse.ArgumentParser(prog="scripts/sim", description=__doc__, allow_abbrev=False)
    parser.add_argument("--windows", dest="preset", action="store_const", const="windows",
                        default="release", help="run the Windows executable under Wine")
    parser.add_argument("--preset", default="release", help="run another build than release")
    parser.add_argument("--validate", action="store_true",
                        help="switch on the validation layers of Vulkan and OpenXR")
    parser.add_argument("--gallery", metavar="FOLDER", help="serve this folder as the gallery")
    parser.add_argument("--record", metavar="FILE", help="save what is played as a WAV file")
    parser.add_argument("script", help="a text file with one command a line")
    parser.add_argument("arguments", nargs=argparse.REMAINDER, help="for the viewer")
    return parser.parse_args()


def start_gallery(folder, stack):
    if not folder:
        return offline_environment()
    if not Path(folder).is_dir():
        raise Failure(f"{folder} is no folder")
    return stack.enter_context(Gallery(folder)).environment


def start_recording(path, stack):
    if not path:
        return {}
    file = stack.enter_context(open(path, "wb"))
    server = stack.enter_context(SoundServer())
    stack.callback(server.start().save, file)
    return server.environment


def start_services(options, stack):
    """Starts what the options ask for beside the headset. Returns the viewer's variables."""
    return start_gallery(options.gallery, stack) | start_recording(options.record, stack)


def simulate(options):
    build = Build(options.preset)
    script = Script(options.script)
    with contextlib.ExitStack() as stack:
        environment = start_services(options, stack)
        viewer = Viewer(build, script.make_headset(), options.arguments, environment,
                        options.validate, echo=(sys.stdout, sys.stderr))
        stack.callback(viewer.close)
        try:
            code = script.run(viewer)
        except Failure:
            if not viewer.ended_before_session or viewer.process.returncode == 0:
                raise
            code = viewer.process.returncode
        finally:
            for finding in dict.fromkeys(viewer.headset.findings()):
                print("sim:", finding, file=sys.stderr)
        if viewer.findings():
            raise Failure("the viewer broke a rule")
        return code if code >= 0 else 128 - code


def main():
    try:
        return simulate(parse_options())
    except (Failure, OSError, KeyError) as error:
        print("sim:", error, file=sys.stderr)
        return FAILED


if __name__ == "__main__":
    sys.exit(main())
