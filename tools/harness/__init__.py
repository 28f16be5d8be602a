"""Runs the viewer on the simulated headset, for the scripts and the tests: see docs/testing.md."""

from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build"


class Failure(AssertionError):
    """The viewer didn't do what was waited for, or did what it must not."""
