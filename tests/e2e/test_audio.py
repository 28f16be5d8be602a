"""Sound, judged by what comes out of the platform's real output."""

import functools
import re
import subprocess
import wave
from pathlib import Path

import numpy as np
import pytest

from gallery import faults
from harness import ROOT
from harness.headset import State
from harness.sound import RATE
from tones import STEP, WINDOW, envelope, ffmpeg, hear, length, without_gaps, write_tones

SCENE = "scene-with-sound"
EYE_HEIGHT = 1.6
FULL = 0.5  # the level of every tone in a file
CENTRED = FULL * np.sqrt(0.5)
EXPLORE = {"defaultCameraMode": "explore"}


@pytest.fixture
def sound_files(tmp_path):
    """The files that tests/platform/SoundTest.cpp reads."""
    channels = {"mono": 1, "stereo": 2, "surround": 6}
    for name, rate in {"mono.wav": 44100, "stereo.wav": 48000, "surround.wav": 48000,
                       "mono.mp3": 44100, "stereo.mp3": 48000, "stereo.ogg": 44100,
                       "stereo.m4a": 44100, "mono.aac": 48000, "stereo.flac": 22050}.items():
        path = tmp_path / name
        write_tones(path, [440 + 220 * each for each in range(channels[path.stem])], rate=rate)
    ffmpeg("-f lavfi -i color=size=64x64:duration=0.2", tmp_path / "video.mp4")
    return tmp_path


@pytest.mark.threads
def test_the_platforms_decoder_and_output(gtest, build, sound_files, recording):
    gtest("sound", "--gtest_filter=-*WithoutADevice*",
          env={"MERIDEL_TEST_SOUNDS": build.path(sound_files),
               "MERIDEL_TEST_RECORDING": build.path(recording.path)})


@pytest.mark.threads
def test_the_platforms_output_without_a_device(gtest):
    gtest("sound", "--gtest_filter=*WithoutADevice*")


@pytest.fixture
def tone(gallery, tmp_path):
    """Offers a file with a channel for each pitch, and returns its URL."""
    def offer(*pitches, kind="wav", **shape):
        path = tmp_path / f"{pitches[0]}.{kind}"
        write_tones(path, pitches, **shape)
        return gallery.add_file(path.name, path)
    return offer


@pytest.fixture
def publish(gallery, ball):
    """Publishes a scene in which the stage's coordinates are the scene's."""
    return lambda scene=SCENE, **document: gallery.add_scene(scene, ball, document, listed=False)


@pytest.fixture
def visit(launch):
    """As `launch`, without the panels: painting them takes longer than listening."""
    return functools.partial(launch, eyes=(32, 32), refuse=["panels"])


def place(x, z):
    """A point of the stage at the height of the eyes, as a document writes it."""
    return {"x": x, "y": EYE_HEIGHT, "z": -z}


def ambience(url, **keys):
    return {"url": url, "volume": 1, "spatialSound": False, **keys}


def await_loads(viewer, count):
    viewer.headset.wait_until(lambda: len(viewer.logged("Audio: loaded")) == count,
                              f"{count} sounds")


def select(viewer, x, z):
    viewer.headset.right.point_at((x, EYE_HEIGHT, z))
    mark = viewer.mark()
    viewer.headset.right.click()
    assert viewer.logged("Hotspot: ", mark)


def sound_folder(data):
    return list((data / "lookfar/sound").iterdir())


def test_every_format_plays_at_its_pitch_and_length(visit, publish, tone, recording, data):
    kinds = [(kind, rate, channels) for kind in ("wav", "mp3", "ogg", "m4a")
             for rate, channels in ((44100, 1), (48000, 2))] + [("aac", 44100, 2)]
    volume, hotspots, expected = 0.2, [], []
    for index, (kind, rate, channels) in enumerate(kinds):
        pitches = [500 + 400 * index + 200 * side for side in range(channels)]
        expected += [(pitches[0], 0), (pitches[-1], 1)]
        hotspots.append({"position": place(50, 0), "audioTriggerMode": "proximity",
                         "audioUrl": tone(*pitches, kind=kind, rate=rate), "audioVolume": volume})
    viewer = visit(publish(hotspots=hotspots))
    await_loads(viewer, len(kinds))
    assert sound_folder(data) == []

    def lengths():
        start = len(recording)
        viewer.headset.place_head(50, EYE_HEIGHT, 0)
        viewer.headset.frames(2)
        recording.wait(1)
        while recording.samples(len(recording) - RATE // 2).any():
            assert len(recording) - start < 60 * RATE, "the sounds don't end"
            recording.wait(0.1)
        viewer.headset.place_head(0, EYE_HEIGHT, 0)
        viewer.headset.frames(2)
        sound = without_gaps(recording.samples(start))
        return [length(sound, pitch, side, FULL * volume) for pitch, side in expected]

    measured = lengths()
    assert np.allclose(measured, 1, atol=0.05), measured


def test_an_emitter_pans_with_the_head_and_falls_off(visit, publish, tone, recording):
    emitter = {"url": tone(500), "position": place(0, -1), "volume": 1}
    viewer = visit(publish(audioEmitters=[emitter]))
    viewer.await_log("Audio: loading 1 sounds of the scene's (1 emitters)")
    for z, yaw, level in ((0, 0, CENTRED), (0, 90, (0, FULL)), (4.5, -90, (FULL / 2, 0)),
                          (4.5, 180, CENTRED / 2)):
        viewer.headset.place_head(0, EYE_HEIGHT, z, yaw)
        hear(viewer, recording, {500: level})

    # A snap turn moves the play space, and the ears with it: 45 degrees to the right.
    viewer.headset.place_head(0, EYE_HEIGHT, 0)
    viewer.headset.right.stick(1, 0)
    hear(viewer, recording, {500: FULL * np.array([np.cos(np.pi / 8), np.sin(np.pi / 8)])})
    viewer.headset.place_head(0, EYE_HEIGHT, 20)
    hear(viewer, recording, {})


def test_a_hidden_session_pauses_in_place(visit, publish, gallery, recording, tmp_path):
    # Its pitch tells the place: one step up every quarter of a second, and round again.
    steps = 40
    ffmpeg(f"-f lavfi -i aevalsrc=0.5*sin(2*PI*t*{STEP}*(10+floor(4*t))):d={steps / 4}:s={RATE}",
           tmp_path / "scale.wav")
    url = gallery.add_file("scale.wav", tmp_path / "scale.wav")
    viewer = visit(publish(audioEmitters=[ambience(url)]))

    def await_sound(start):
        viewer.headset.go_to(State.VISIBLE)
        viewer.headset.wait_until(lambda: len(without_gaps(recording.samples(start))) > 5 * WINDOW)
        return without_gaps(recording.samples(start))

    def step(piece):
        return np.abs(np.fft.rfft(piece[:, 0])).argmax()

    await_sound(0)
    viewer.headset.go_to(State.SYNCHRONIZED)
    hear(viewer, recording, {})
    recording.wait(1.5)
    resumed = len(recording)
    before = without_gaps(recording.samples()[:resumed])
    after = await_sound(resumed)
    assert (step(after[:WINDOW]) - step(before[-WINDOW:])) % steps <= 2


def test_the_menu_sets_the_volume_and_leaving_ends_the_sound(launch, publish, tone, recording):
    track = {"enabled": True, "url": tone(500), "volume": 0.5}
    viewer = launch(publish(crossSceneAudio=track, audioEmitters=[ambience(tone(900))]))
    hear(viewer, recording, {500: FULL / 2, 900: FULL})
    viewer.menu.key()
    for label, percent in (("Sound on", 50), ("Sound 50%", 0), ("Sound off", 100)):
        viewer.menu.press(label)
        assert viewer.logged(f"Audio: at {percent}%")
        level = FULL * percent / 100
        hear(viewer, recording, {500: level / 2, 900: level} if percent else {})

    viewer.menu.press("Leave it")
    hear(viewer, recording, {})
    assert viewer.logged("Audio: the scene's sounds stopped (left it)")
    assert viewer.logged("Audio: background track stopped (left the scenes)")


def test_the_track_plays_on_through_portals_or_crossfades(visit, publish, tone, gallery, recording):
    first, second = {"enabled": True, "url": tone(500)}, {"enabled": True, "url": tone(900)}
    documents = [{"crossSceneAudio": first, "audioEmitters": [ambience(tone(1300))]},
                 {"crossSceneAudio": first | {"volume": 0.8}}, {}, {"crossSceneAudio": second}]
    for index, document in enumerate(documents):
        portal = {"targetSceneId": f"{SCENE}-{index + 1}", "position": place(0, -2),
                  "confirmNavigation": False}
        publish(f"{SCENE}-{index}", portals=[portal], **document)
    viewer = visit(f"{SCENE}-0")

    def go_through():
        mark = viewer.mark()
        viewer.headset.right.point_at((0, EYE_HEIGHT, -2))
        viewer.headset.right.click()
        viewer.await_log("Lookfar scene uploaded", mark)

    hear(viewer, recording, {500: FULL, 1300: FULL})
    for _ in range(2):
        go_through()
        hear(viewer, recording, {500: 0.8 * FULL})
    assert len(viewer.logged("Audio: the background track plays on")) == 1
    assert len(gallery.requests("/files/500.wav")) == 1
    assert len(viewer.logged("Audio: loading the background track")) == 1

    start = len(recording)
    go_through()
    hear(viewer, recording, {900: FULL})
    sound = without_gaps(recording.samples(start))
    for pitch, level in ((500, 0.8 * FULL), (900, FULL)):
        share = envelope(sound, pitch)[:, 0] / level
        assert np.count_nonzero((share > 0.1) & (share < 0.9)) / RATE > 0.15, "it was cut"


def test_tour_sounds_follow_the_stops_even_when_late(visit, publish, tone, gallery, recording):
    stops = [{"position": place(0, 0),
              "interactions": [{"type": "audio", "data": {"url": tone(pitch), "loop": True}}]}
             for pitch in (500, 900)] + [{"position": place(0, 0)}]
    group = {"trigger": "tour", "audio": True, "start": 2}
    hotspot = {"position": place(0, 9), "audioUrl": tone(1300), "audioLoop": True,
               "triggerGroups": [group]}
    late = gallery.route("/files/900.wav", faults.Stall())
    viewer = visit(publish(waypoints=stops, hotspots=[hotspot]))
    hear(viewer, recording, {500: FULL})
    viewer.headset.right.click("a")
    hear(viewer, recording, {})
    late.release()
    hear(viewer, recording, {900: FULL})
    viewer.headset.right.click("a")
    hear(viewer, recording, {1300: FULL})


def test_hotspot_sounds_fire_one_at_a_time_even_when_late(visit, publish, tone, gallery, recording):
    toggle = [{"trigger": "click", "clickAudio": "toggle"}]
    hotspots = [{"position": place(-2, -4), "audioUrl": tone(500)},
                {"position": place(2, -4), "audioUrl": tone(900), "triggerGroups": toggle},
                {"position": place(0, 20), "audioUrl": tone(1300), "audioTriggerMode": "proximity"}]
    late = {pitch: gallery.route(f"/files/{pitch}.wav", faults.Stall()) for pitch in (900, 1300)}
    viewer = visit(publish(hotspots=[each | {"audioLoop": True} for each in hotspots],
                            uiOptions={"exclusiveHotspotAudio": True}, **EXPLORE))
    await_loads(viewer, 1)
    for tones in ({500: FULL}, {}, {500: FULL}):
        select(viewer, -2, -4)
        hear(viewer, recording, tones)

    select(viewer, 2, -4)
    hear(viewer, recording, {})
    late[900].release()
    hear(viewer, recording, {900: FULL})

    viewer.headset.place_head(0, EYE_HEIGHT, 19)
    hear(viewer, recording, {900: FULL})
    late[1300].release()
    hear(viewer, recording, {1300: FULL})
    viewer.headset.place_head(0, EYE_HEIGHT, 0)
    hear(viewer, recording, {})


def test_a_crowd_of_sounding_hotspots_keeps_the_frames_going(visit, publish, tone, recording):
    # A hotspot has a hundred thousand groups, which the listener walks into and out of, and as
    # many more hotspots start at once, each stopping the one before. The scene keeps as many of
    # each as every frame can walk, and says what it left out.
    crowd = {"audioUrl": tone(500), "audioTriggerMode": "autoplay"}
    groups = [{"trigger": "proximity", "audio": True, "radius": 1 + 2 * (i % 2)}
              for i in range(100_000)]
    hotspots = [{"position": place(0, 10), "audioUrl": tone(900), "audioLoop": True,
                 "triggerGroups": groups}]
    hotspots += [crowd | {"position": place(i % 300 - 150, 40 + i // 300)} for i in range(100_000)]
    viewer = visit(publish(hotspots=hotspots, uiOptions={"exclusiveHotspotAudio": True},
                           **EXPLORE))
    # The document is read on the feed's worker: where the frame thread read it, one turn took up
    # to 3.7 s under the sanitizers, past their bound.
    await_loads(viewer, 2)
    assert viewer.logged("Lookfar scene: over 1024 hotspots; 98977 left out")
    assert viewer.logged("Lookfar scene: over 4096 trigger groups; 95904 left out")
    viewer.headset.place_head(0, EYE_HEIGHT, 8)
    hear(viewer, recording, {900: FULL})
    viewer.headset.place_head(0, EYE_HEIGHT, 0)
    hear(viewer, recording, {})
    assert viewer.exit() == 0


def test_bad_sounds_leave_the_rest_working(visit, publish, tone, gallery, recording, data, build):
    urls = [gallery.add_file(name, b"This is no sound. " * 100)
            for name in ("missing.mp3", "corrupt.mp3", "endless.mp3")] + [tone(500), tone(900)]
    gallery.route("/files/missing.mp3", faults.reply(404))
    # Wine is slow to take half a gigabyte, so there the size is announced instead.
    huge = data / "huge"
    with open(huge, "wb") as file:
        file.truncate(513 << 20)
    gallery.route("/files/endless.mp3", faults.reply(200, huge) if build.windows else
                  faults.endless(200))
    stalled = gallery.route("/files/900.wav", faults.Stall(after=1000))
    viewer = visit(publish(audioEmitters=[ambience(url) for url in urls]), timeout=120)
    hear(viewer, recording, {500: FULL})
    reasons = [line.partition("didn't load: ")[2] for line in viewer.logged("a sound didn't load")]
    assert [re.sub(r" \(0x\w{8}\)", "", reason) for reason in reasons] == [
        "HTTP 404", "Windows can't read this sound file", "the file is over 512 MB"]

    # The stall is never released, so the viewer ends only by cancelling the download.
    viewer.headset.wait_until(stalled.reached.is_set)
    viewer.headset.timeout = 20
    assert viewer.exit() == 0
    assert sound_folder(data) == []


# The sanitizers would slow it down, and hold on to freed memory.
@pytest.mark.windows_only
def test_sounds_over_the_budget_are_let_go_of(visit, publish, tone, gallery, recording):
    def megabytes():
        status = Path(f"/proc/{viewer.process.pid}/status").read_text()
        return int(re.search(r"VmRSS:\s*(\d+)", status)[1]) / 1024

    long = tone(50, seconds=601, rate=200)
    urls = [f"{long}?token=secret-{index}" for index in range(6)]
    emitters = [ambience(url, volume=0) for url in urls] + [ambience(tone(900))]
    held = gallery.route("/files/50.wav", faults.Stall())
    viewer = visit(publish(audioEmitters=emitters), timeout=120)
    viewer.headset.wait_until(held.reached.is_set)
    before = megabytes()
    held.release()
    hear(viewer, recording, {900: FULL})

    assert len(viewer.logged("50.wav is longer than 10 minutes; the rest is left out")) == 6
    assert "secret" not in viewer.output
    assert len(viewer.logged("Audio: the scene's sounds are over 384 MB; one is left out")) == 3
    # Three clips of 110 MB fit.
    assert 300 < megabytes() - before < 430


def test_a_scene_works_without_a_sound_device(visit, publish, tone):
    viewer = visit(publish(audioEmitters=[ambience(tone(500))]))
    viewer.await_log("Audio: loaded 1.0 s")
    viewer.headset.frames(3)
    # The platform's own answer: the output's time-out would hide a search that hangs.
    assert viewer.logged("Audio: no sound output (0x")
    assert not viewer.logged("the sound device didn't answer")
    assert viewer.headset.frame.projection


# Wine's sound devices, and which is the default, are found once in a process, at the first
# use: a server that starts later, or a device that is plugged in, is never seen there.
@pytest.mark.linux_only
def test_sound_finds_a_device_and_follows_the_default(visit, publish, tone, sound_server):
    viewer = visit(publish(audioEmitters=[ambience(tone(500))]))
    viewer.await_log("Audio: no sound output")
    speakers = sound_server.start()
    hear(viewer, speakers, {500: FULL})

    headphones = sound_server.plug_in("headphones")
    viewer.await_log("Audio: the default output changed; moving to it")
    hear(viewer, headphones, {500: FULL})
    hear(viewer, speakers, {})

    sound_server.stop()
    hear(viewer, sound_server.start(), {500: FULL})


def test_a_silent_scene_starts_no_audio(visit, publish):
    viewer = visit(publish(hotspots=[{"position": place(0, -2)}]))
    viewer.await_log("Lookfar scene uploaded")
    select(viewer, 0, -2)
    assert not viewer.logged("Audio:")


def test_a_script_records_what_is_played(build, publish, tone, gallery, tmp_path):
    script, record = tmp_path / "script.txt", tmp_path / "record.wav"
    script.write_text("eyes 32 32\nrefuse panels\nawait Audio: loaded\nseconds 1.5\n")
    subprocess.run([ROOT / "scripts/sim", "--preset", build.preset, "--gallery", gallery.folder,
                    "--record", record, script, "--data", build.path(tmp_path / "data"),
                    publish(audioEmitters=[ambience(tone(500, 900))])], check=True)
    with wave.open(str(record)) as file:
        assert file.getparams()[:3] == (2, 2, RATE)
        samples = np.frombuffer(file.readframes(file.getnframes()), "<i2").reshape(-1, 2)
    sound = without_gaps(samples)
    assert length(sound, 500, 0, FULL) > 0.2 and length(sound, 900, 1, FULL) > 0.2
