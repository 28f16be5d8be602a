"""Sound files of pure tones, and what a recording of them holds.

A busy machine starves the output now and then, which puts gaps of exact silence into a recording.
Everything here is measured with those left out.
"""

import subprocess

import numpy as np

from harness import Failure
from harness.sound import RATE

STEP = 50  # pitches that are multiples of this don't disturb each other's measurement
WINDOW = RATE // STEP
TOLERANCE = 0.01
ENCODING = {
    "wav": "-f wav",
    "flac": "-f flac",
    "mp3": "-f mp3 -b:a 128k",
    "ogg": "-f ogg -c:a libvorbis",
    "aac": "-f adts -b:a 128k",
    "m4a": "-f ipod -b:a 128k",
}


def ffmpeg(arguments, path, data=None):
    subprocess.run(["ffmpeg", "-v", "error", *arguments.split(), "-y", f"file:{path}"], input=data,
                   check=True)


def write_tones(path, pitches, seconds=1, rate=RATE):
    """Writes a channel for each pitch, at half of full scale, in the format of the extension."""
    time = np.arange(round(seconds * rate))[:, None] / rate
    samples = np.round(16384 * np.sin(2 * np.pi * np.array(pitches) * time)).astype("<i2")
    ffmpeg(f"-f s16le -ar {rate} -ac {len(pitches)} -i - {ENCODING[path.suffix[1:]]}", path,
           samples.tobytes())


def without_gaps(samples):
    """The frames that aren't silent, with 1 for full scale. A tone's own zeros come singly."""
    zero = np.pad(~samples.any(axis=1), 1)
    return samples[~(zero[1:-1] & (zero[:-2] | zero[2:]))] / 32768


def envelope(sound, pitch):
    """The amplitude of one pitch over time, on the left and on the right."""
    phases = np.exp(-2j * np.pi * pitch / RATE * np.arange(len(sound)))
    sums = np.cumsum(np.pad(sound * phases[:, None], ((WINDOW, WINDOW), (0, 0))), axis=0)
    return 2 * np.abs(sums[WINDOW:] - sums[:-WINDOW]) / WINDOW


def length(sound, pitch, side, level):
    """For how many seconds a tone of that level sounds."""
    return np.count_nonzero(envelope(sound, pitch)[:, side] > level / 2) / RATE


def latest(recording):
    """The tones that sound at the recording's end, as {pitch: (left, right)}.

    None when too much of that is gaps to tell.
    """
    sound = without_gaps(recording.samples(max(0, len(recording) - RATE // 4)))
    if len(sound) < 5 * WINDOW:
        return None if len(sound) else {}
    pieces = sound[:len(sound) // WINDOW * WINDOW].reshape(-1, WINDOW, 2)
    levels = np.median(2 * np.abs(np.fft.rfft(pieces, axis=1)) / WINDOW, axis=0)
    return {STEP * index: tuple(level.round(3)) for index, level in enumerate(levels)
            if level.max() > TOLERANCE / 2}


def hear(viewer, recording, tones):
    """Runs frames until these tones sound, and no others. A level is one number, or one a side."""
    heard = None

    def matches():
        nonlocal heard
        heard = latest(recording)
        return heard is not None and heard.keys() == tones.keys() and all(
            np.allclose(heard[pitch], level, atol=TOLERANCE) for pitch, level in tones.items())

    # What was recorded before the call, or was already on its way, proves nothing.
    fresh = len(recording) + RATE // 3
    viewer.headset.frames()
    try:
        viewer.headset.wait_until(lambda: len(recording) > fresh and matches(), f"the tones {tones}")
    except Failure as failure:
        raise Failure(f"{failure}; heard {heard}") from None
