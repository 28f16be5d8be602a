"""Sound, judged by what comes out of the platform's real output."""

import pytest

from tones import ffmpeg, write_tones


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


def test_the_platforms_decoder_and_output(gtest, build, sound_files, recording):
    gtest("sound", "--gtest_filter=-*WithoutADevice*",
          env={"MERIDEL_TEST_SOUNDS": build.path(sound_files),
               "MERIDEL_TEST_RECORDING": build.path(recording.path)})


def test_the_platforms_output_without_a_device(gtest):
    gtest("sound", "--gtest_filter=*WithoutADevice*")
