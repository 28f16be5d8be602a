/*
 * Checks the conversion of decoded float samples into the mixer's 16-bit stereo clips at 48000 Hz,
 * and the stream that passes a decoder's output on to it. A builder goes through begin, any number
 * of writes and finish, which hands over the clip, or null if there is nothing to play.
 */
#include "audio/ClipBuilder.h"

#include <gmock/gmock.h>

#include <cmath>

#include "audio/PcmStream.h"
#include "base/Vec3.h"

namespace mrd::audio {
namespace {

using testing::ElementsAre;

SharedClip build(int rate, int channels, const std::vector<float>& samples, size_t block = 64) {
    ClipBuilder builder;
    builder.begin(rate, channels);
    const size_t frames = samples.size() / channels;
    // The last block may be shorter than the others.
    for (size_t i = 0; i < frames; i += block) {
        EXPECT_TRUE(builder.write(&samples[i * channels], std::min(block, frames - i)));
    }
    return builder.finish();
}

TEST(ClipBuilder, OnlyRoundsAndLimitsSoundAtTheMixersRate) {
    const SharedClip clip = build(48000, 2, {0.5f, -0.5f, 1.2f, -1.2f, 0.25f, 0});
    // 0.5 * 32767 is 16383.5 and rounds away from zero. Louder samples stop at 32767 on both
    // sides, so -32768 doesn't occur.
    EXPECT_THAT(clip->samples, ElementsAre(16384, -16384, 32767, -32767, 8192, 0));
    EXPECT_FALSE(clip->monoSource);
}

TEST(ClipBuilder, FoldsTheCentreChannelInAndDropsTheRest) {
    // The centre joins both sides at 0.7071: 0.1 + 0.5 * 0.7071 is 0.45355, or 14861 of 32767, and
    // the right gets 0.25355, or 8308. The other channels are at 1, so any trace of them would
    // show.
    EXPECT_THAT(build(48000, 6, {0.1f, -0.1f, 0.5f, 1, 1, 1})->samples, ElementsAre(14861, 8308));
}

TEST(ClipBuilder, SamplesThatAreNoNumbersBecomeSilence) {
    // Infinity isn't limited to full volume as a loud sample would be.
    EXPECT_THAT(build(48000, 2, {NAN, INFINITY})->samples, ElementsAre(0, 0));
}

TEST(ClipBuilder, ResamplesAtTheSamePitchWhateverTheBlockSize) {
    const auto tone = [](size_t frame, int rate) {
        return 0.5f * std::sin(2 * kPi * 300 * static_cast<float>(frame) / rate);
    };
    for (const int rate : {8000, 44100, 192000}) {
        // A tenth of a second, which makes 4800 frames at the mixer's rate.
        std::vector<float> samples(rate / 10);
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = tone(i, rate);
        }
        // Blocks of a single frame show that the interpolation carries its state from one write to
        // the next.
        for (const size_t block : {1, 1000}) {
            const SharedClip clip = build(rate, 1, samples, block);
            EXPECT_TRUE(clip->monoSource);
            ASSERT_NEAR(clip->frames(), 4800, 1);
            // The ends are interpolated against silence.
            for (size_t i = 12; i < clip->frames() - 12; ++i) {
                ASSERT_NEAR(clip->samples[2 * i], tone(i, 48000) * 32767, 6) << rate << " " << i;
                ASSERT_EQ(clip->samples[2 * i], clip->samples[2 * i + 1]);
            }
        }
    }
}

TEST(ClipBuilder, IsFullOnlyWhenSomethingIsLeftOut) {
    const std::vector<float> samples(200, 0.5f);
    for (const size_t frames : {100, 101, 200}) {
        ClipBuilder builder({}, 100);
        builder.begin(48000, 1);
        // With room for 100 frames, a write of 101 still returns true. That one was too many shows
        // only in full(), read after finish.
        EXPECT_EQ(builder.write(samples.data(), frames), frames < 200);
        EXPECT_EQ(builder.finish()->frames(), 100u);
        EXPECT_EQ(builder.full(), frames > 100);
    }
}

TEST(ClipBuilder, MakesNothingOfAnEmptyOrImpossibleStream) {
    const float sample = 1;
    for (const auto& [rate, channels] : {std::pair{0, 1}, {48000, 0}, {-1, -1}}) {
        ClipBuilder builder;
        builder.begin(rate, channels);
        EXPECT_FALSE(builder.write(&sample, 1));
        EXPECT_EQ(builder.finish(), nullptr);
    }
    EXPECT_EQ(build(48000, 2, {}), nullptr);
}

TEST(PcmStream, AdoptsAFormatChangeOnlyBeforeTheFirstSample) {
    ClipBuilder builder;
    PcmStream stream(builder);
    std::string error;
    const float samples[] = {0.5f, -0.5f};
    EXPECT_FALSE(stream.setFormat(0, 2, &error));
    EXPECT_EQ(error, "the decoded format is unknown");

    EXPECT_TRUE(stream.setFormat(24000, 1, &error));
    // A write of no frames doesn't count as the first sample, so the format can still change.
    stream.write(samples, 0);
    EXPECT_TRUE(stream.setFormat(48000, 2, &error));
    stream.write(samples, 1);
    // The same format again is no change, and the refusals after it leave the stream usable.
    EXPECT_TRUE(stream.setFormat(48000, 2, &error));
    EXPECT_FALSE(stream.setFormat(48000, 1, &error));
    EXPECT_FALSE(stream.setFormat(44100, 2, &error));
    stream.finish();
    EXPECT_THAT(builder.finish()->samples, ElementsAre(16384, -16384));
}

} // namespace
} // namespace mrd::audio
