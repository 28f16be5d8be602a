// The sound decoder and output. tests/e2e/test_audio.py makes the files, and runs a sound server
// whose recording the output is judged by.
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "audio/ClipBuilder.h"
#include "audio/Mixer.h"
#include "audio/Output.h"
#include "base/Clock.h"
#include "base/Files.h"
#include "base/Vec3.h"
#include "platform/Services.h"
#include "support/TempFolder.h"

namespace mrd::audio {
namespace {

using testing::StartsWith;

/// Every file holds this long a tone at half of full scale, each channel at its own pitch.
constexpr double kToneSeconds = 1;
constexpr double pitchOf(int channel) {
    return 440 + 220 * channel;
}

std::string readFrom(const char* variable, const std::string& suffix = "") {
    const char* path = std::getenv(variable);
    std::string bytes;
    EXPECT_TRUE(path && readFile(path + suffix, bytes)) << variable << suffix;
    return bytes;
}

struct Pcm final : PcmSink {
    void begin(int sampleRate, int channelCount) override {
        EXPECT_EQ(rate, 0);
        rate = sampleRate;
        channels = channelCount;
    }

    bool write(const float* interleaved, size_t frames) override {
        samples.insert(samples.end(), interleaved, interleaved + frames * channels);
        return ++writes < writesWanted;
    }

    double seconds() const { return static_cast<double>(samples.size()) / channels / rate; }

    /// The amplitude of one pitch in a channel. It is taken in short pieces, so that a gap in the
    /// sound spoils only one of them.
    double level(int channel, double hertz) const {
        const size_t piece = rate / 20, pieces = samples.size() / channels / piece;
        std::vector<double> levels;
        for (size_t first = 0; first < pieces * piece; first += piece) {
            double sine = 0, cosine = 0;
            for (size_t i = first; i < first + piece; ++i) {
                const double phase = 2 * kPi * hertz * static_cast<double>(i) / rate;
                sine += samples[i * channels + channel] * std::sin(phase);
                cosine += samples[i * channels + channel] * std::cos(phase);
            }
            levels.push_back(2 * std::hypot(sine, cosine) / static_cast<double>(piece));
        }
        std::ranges::sort(levels);
        return levels.at(pieces * 3 / 4);
    }

    int rate = 0, channels = 0, writes = 0, writesWanted = INT32_MAX;
    std::vector<float> samples;
};

class SoundDecoderTest : public testing::Test {
protected:
    static std::string file(const std::string& name) {
        return readFrom("MERIDEL_TEST_SOUNDS", "/" + name);
    }

    /// Also proves that the file can be deleted at once. Its name may stay taken for a moment.
    bool decode(const std::string& name, std::string_view content, PcmSink& sink) {
        const std::string path = folder.write("#1 100%/" + std::to_string(++files) + name, content);
        const bool decoded = quest::makeSoundDecoder()->decode(path, sink, &error);
        EXPECT_TRUE(std::filesystem::remove(toPath(path)));
        return decoded;
    }

    test::TempFolder folder;
    int files = 0;
    std::string error;
};

TEST_F(SoundDecoderTest, ReadsEachFormatWithOrWithoutItsExtension) {
    const struct {
        const char* name;
        int rate, channels;
    } cases[] = {
        {"mono.wav", 44100, 1},   {"stereo.wav", 48000, 2}, {"surround.wav", 48000, 6},
        {"mono.mp3", 44100, 1},   {"stereo.mp3", 48000, 2}, {"stereo.ogg", 44100, 2},
        {"stereo.m4a", 44100, 2}, {"mono.aac", 48000, 1},   {"stereo.flac", 22050, 2},
    };
    for (const auto& c : cases) {
        for (const char* name : {c.name, "sound-1"}) {
            SCOPED_TRACE(std::string(c.name) + " as " + name);
            Pcm pcm;
            ASSERT_TRUE(decode(name, file(c.name), pcm)) << error;
            EXPECT_EQ(pcm.rate, c.rate);
            EXPECT_EQ(pcm.channels, c.channels);
            // Lossy codecs pad both ends.
            EXPECT_NEAR(pcm.seconds(), kToneSeconds, 0.07);
            for (int channel = 0; channel < pcm.channels; ++channel) {
                EXPECT_NEAR(pcm.level(channel, pitchOf(channel)), 0.5, 0.03) << channel;
            }
        }
    }
}

TEST_F(SoundDecoderTest, StopsWhenTheSinkHasHadEnough) {
    Pcm pcm;
    pcm.writesWanted = 1;
    EXPECT_TRUE(decode("a.mp3", file("stereo.mp3"), pcm)) << error;
    EXPECT_EQ(pcm.writes, 1);
}

TEST_F(SoundDecoderTest, SaysWhyAFileDoesntDecode) {
    const auto withCode = [](const std::string& text) { return StartsWith(text + " (0x"); };
    Pcm pcm;
    EXPECT_FALSE(quest::makeSoundDecoder()->decode(folder / "missing.wav", pcm, &error));
    EXPECT_THAT(error, withCode("Windows can't read this sound file"));
    EXPECT_FALSE(decode("video.mp4", file("video.mp4"), pcm));
    EXPECT_THAT(error, withCode("no sound in the file"));

    // A playlist must not get another file on this machine played.
    folder.write("#1 100%/private.wav", file("mono.wav"));
    for (const char* content :
         {"", "<html>Sign in</html>", "ffconcat version 1.0\nfile private.wav\n"}) {
        EXPECT_FALSE(decode("a.mp3", content, pcm)) << content;
    }
    EXPECT_EQ(pcm.writes, 0);
}

TEST_F(SoundDecoderTest, AChangeOfFormatNeverPassesAsGarbledSound) {
    Pcm pcm;
    if (decode("joined.mp3", file("stereo.mp3") + file("mono.mp3"), pcm)) {
        // The platform converted the second part, or left it out.
        EXPECT_NEAR(std::remainder(pcm.seconds(), kToneSeconds), 0, 0.15);
    } else {
        EXPECT_EQ(error, "the sound file changes its format part-way");
    }
}

TEST_F(SoundDecoderTest, SurvivesFilesThatAreCutShort) {
    // Wine's own decoder aborts on a WAV file that ends with its header, and may hang on a cut Ogg
    // or MP4 file.
    for (const char* name : {"mono.wav", "mono.mp3", "mono.aac"}) {
        const std::string whole = file(name);
        for (const size_t size : {size_t{12}, whole.size() / 2}) {
            Pcm pcm;
            error.clear();
            const bool decoded = decode(name, whole.substr(0, size), pcm);
            EXPECT_EQ(decoded, error.empty()) << name << " " << size;
            if (decoded) {
                EXPECT_LT(pcm.seconds(), 0.6 * kToneSeconds) << name << " " << size;
            }
        }
    }
}

/// What the server has played so far, without its silences.
Pcm recorded() {
    const std::string bytes = readFrom("MERIDEL_TEST_RECORDING");
    Pcm pcm;
    pcm.begin(kSampleRate, kChannels);
    int16_t frame[kChannels];
    for (size_t at = 0; at + sizeof frame <= bytes.size(); at += sizeof frame) {
        std::memcpy(frame, &bytes[at], sizeof frame);
        const float samples[] = {frame[0] / 32768.0f, frame[1] / 32768.0f};
        if (frame[0] != 0 || frame[1] != 0) pcm.write(samples, 1);
    }
    return pcm;
}

TEST(SoundOutput, PlaysTheMixerOnTheDefaultDevice) {
    const test::TempFolder folder;
    ClipBuilder builder;
    const std::string path = folder.write("a.wav", readFrom("MERIDEL_TEST_SOUNDS", "/stereo.wav"));
    ASSERT_TRUE(quest::makeSoundDecoder()->decode(path, builder, nullptr));
    Mixer mixer;
    const std::unique_ptr<Output> output = quest::makeSoundOutput();
    output->stop();
    output->start(&mixer, nullptr);

    // Starting again replaces the first thread. On a busy machine start may give up waiting, and
    // the sound must come all the same.
    std::string error;
    if (!output->start(&mixer, &error)) {
        EXPECT_EQ(error, "the sound device didn't answer");
    }
    mixer.play(builder.finish(), 0.5f, true, 0, kIdentityGains);
    const Clock::time_point start = Clock::now();
    while (recorded().seconds() < kToneSeconds) {
        ASSERT_LT(secondsSince(start), 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    output->stop();

    const Pcm heard = recorded();
    for (const int channel : {0, 1}) {
        EXPECT_NEAR(heard.level(channel, pitchOf(channel)), 0.25, 0.02);
        EXPECT_LT(heard.level(channel, pitchOf(1 - channel)), 0.02);
    }
}

// The platform's own answer, not the output's time-out, which would hide a search that hangs.
TEST(SoundOutputWithoutADevice, SaysSo) {
    Mixer mixer;
    std::string error;
    EXPECT_FALSE(quest::makeSoundOutput()->start(&mixer, &error));
    EXPECT_THAT(error, StartsWith("no sound output (0x"));
}

} // namespace
} // namespace mrd::audio
