"""Generated sounds for the sample gallery. Those that loop end exactly as they begin."""

import functools
import io
import wave

import numpy as np

_RATE = 32000
_LOOP_SECONDS = 12
_LOOP = np.arange(_LOOP_SECONDS * _RATE) / _RATE

# Semitones from the A at 440 Hz.
_DAY_CHORDS = ((-21, -14, -5, 2), (-16, -9, 0, 7))
_NIGHT_CHORDS = ((-24, -17, -9, -2), (-28, -21, -12, -5))
_PENTATONIC = (3, 5, 7, 10, 12, 15)


def _hertz(note):
    return 440 * 2 ** (note / 12)


def _wav(*channels):
    samples = np.column_stack(channels)
    file = io.BytesIO()
    with wave.open(file, "wb") as out:
        out.setparams((len(channels), 2, _RATE, 0, "NONE", ""))
        out.writeframes((samples / np.abs(samples).max() * 26000).astype("<i2").tobytes())
    return file.getvalue()


def _scatter(events):
    """A loop of (seconds, sound) pairs; what runs over its end comes round to its start."""
    return sum(np.roll(np.pad(sound, (0, len(_LOOP) - len(sound))), round(at * _RATE))
               for at, sound in events)


def _pad(chords):
    """Two chords that swell into each other, slightly out of tune between the ears."""
    def side(beats):
        total = 0
        for index, chord in enumerate(chords):
            swell = np.sin(np.pi * (_LOOP / _LOOP_SECONDS + index / len(chords))) ** 2
            for note in chord:
                cycles = round(_hertz(note) * _LOOP_SECONDS) + beats
                total += swell * np.sin(2 * np.pi * cycles * _LOOP / _LOOP_SECONDS)
        return total
    return _wav(side(-2), side(2))


def _chirp(seconds, low, high):
    share = np.linspace(0, 1, round(seconds * _RATE))
    phase = 2 * np.pi * np.cumsum(low + (high - low) * share ** 2) / _RATE
    return np.sin(np.pi * share) ** 2 * np.sin(phase)


def _birds():
    random = np.random.default_rng(1)
    phrases = [(at, random.uniform(2200, 4200, 2)) for at in (0.2, 2.1, 4.9, 6.2, 9.3)]
    return _wav(_scatter((at + 0.16 * index, _chirp(0.11, *pitches))
                         for at, pitches in phrases for index in range(random.integers(3, 7))))


def _crickets():
    return _wav(_scatter((0.6 * call + 0.04 * pulse, _chirp(0.025, 4300, 4400))
                         for call in range(20) for pulse in range(3)))


def _bell(note):
    time = _LOOP[:3 * _RATE]
    partials = sum(np.exp(-2.5 * ratio * time) * np.sin(2 * np.pi * _hertz(note) * ratio * time)
                   / ratio for ratio in (1, 2.76, 5.4))
    return partials * np.minimum(time / 0.004, 1)


def _wind_chimes():
    random = np.random.default_rng(2)
    return _wav(_scatter((at, _bell(random.choice(_PENTATONIC)) * random.uniform(0.4, 1))
                         for at in random.uniform(0, _LOOP_SECONDS, 11)))


@functools.cache
def _files():
    return {"day": _pad(_DAY_CHORDS), "night": _pad(_NIGHT_CHORDS), "birds": _birds(),
            "crickets": _crickets(), "wind-chimes": _wind_chimes(),
            **{f"bell-{index}": _wav(_bell(note)) for index, note in enumerate(_PENTATONIC)}}


def add_sounds(gallery, document, night):
    """Gives a scene's document a track and two emitters, and its stops and hotspots a bell each.

    All the scenes of the day share one track, and all those of the night another.
    """
    def url(name):
        return gallery.add_file(f"sounds/{name}.wav", _files()[name])

    def bell(index):
        return url(f"bell-{index % len(_PENTATONIC)}")

    document["crossSceneAudio"] = {"enabled": True, "url": url("night" if night else "day"),
                                   "volume": 0.2}
    document["audioEmitters"] = [
        {"url": url("crickets" if night else "birds"), "position": (-6, 2, 5), "volume": 0.3,
         "distanceModel": "inverse", "refDistance": 4},
        {"url": url("wind-chimes"), "position": (4, 2, 2), "volume": 0.5, "maxDistance": 12},
    ]
    for index, stop in enumerate(document.get("waypoints", ())):
        sound = {"url": bell(index), "volume": 0.3, "stopOnExit": False}
        stop.setdefault("interactions", []).append({"type": "audio", "data": sound})
    for index, hotspot in enumerate(document.get("hotspots", ())):
        hotspot |= {"audioUrl": bell(-1 - index), "audioVolume": 0.5, "audioSpatial": True,
                    "audioMaxDistance": 30, "audioClickBehavior": "stop-restart"}
    return document
