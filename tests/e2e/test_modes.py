"""Bench mode and review mode, which run without anybody at the headset."""

import pytest

from harness.headset import REFRESH_RATE
from harness.viewer import read_report

QUICK = {"mode": "bench", "benchSeconds": 2, "benchSettle": 0, "adaptive": 0}
