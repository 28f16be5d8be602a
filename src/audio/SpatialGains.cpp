/*
 * Turns a sound's place relative to the listener into stereo gains. spatialGains measures the
 * distance and the sideways angle, distanceGain maps the distance to a loudness, and pan spreads
 * that over the two output channels. No state is kept, so the result depends on the arguments
 * alone.
 */
#include "audio/SpatialGains.h"

#include <algorithm>
#include <cmath>

namespace mrd::audio {
namespace {

constexpr float kQuarterTurn = kPi / 2;

/// A near sound is centred within the first distance and fully panned beyond the second.
constexpr float kCentredWithin = 0.25f;
constexpr float kFullyPannedBeyond = 1;

float distanceGain(const SpatialSettings& settings, float d) {
    const float ref = settings.refDistance, rolloff = settings.rolloffFactor;
    switch (settings.distanceModel) {
        case DistanceModel::Linear: {
            const auto [lo, hi] = std::minmax(ref, settings.maxDistance);
            // Equal bounds would divide by zero, so they count as fully covered. With bounds 1 and
            // 10 and rolloff 1, a distance of 5.5 covers half and gives 0.5.
            const float covered = lo < hi ? (std::clamp(d, lo, hi) - lo) / (hi - lo) : 1;
            return 1 - std::clamp(rolloff, 0.0f, 1.0f) * covered;
        }
        case DistanceModel::Inverse: return ref / (ref + rolloff * (std::max(ref, d) - ref));
        case DistanceModel::Exponential: return std::pow(std::max(ref, d) / ref, -rolloff);
    }
    return 1;
}

float panWidth(float d) {
    const float s =
        std::clamp((d - kCentredWithin) / (kFullyPannedBeyond - kCentredWithin), 0.0f, 1.0f);
    return s * s * (3 - 2 * s);
}

Gains pan(float azimuth, float gain, bool monoSource) {
    if (monoSource) {
        // Maps the half circle onto a quarter turn, so that the squares of the two gains add up to
        // that of `gain`; straight ahead, each side gets about 0.707 * gain.
        const float x = (azimuth + kQuarterTurn) / 2;
        return {std::cos(x) * gain, 0, std::sin(x) * gain, 0};
    }
    // The near side keeps its own channel and takes a share of the far one.
    if (azimuth <= 0) {
        const float x = azimuth + kQuarterTurn;
        return {gain, std::cos(x) * gain, 0, std::sin(x) * gain};
    }
    return {std::cos(azimuth) * gain, 0, std::sin(azimuth) * gain, gain};
}

} // namespace

Gains spatialGains(const SpatialSettings& settings, Vec3 position, const Listener& listener,
                   bool monoSource, bool centreNear) {
    if (!settings.spatialSound) return kIdentityGains;
    const Vec3 toSound = position - listener.position;
    const float d = length(toSound);
    const float gain = distanceGain(settings, d);
    float azimuth =
        std::atan2(dot(toSound, listener.right), std::abs(dot(toSound, listener.forward)));
    // std::max(ref, d) drops a NaN distance, so d is tested as well as the gain.
    if (!std::isfinite(d) || !std::isfinite(gain) || !std::isfinite(azimuth)) return {};

    if (centreNear) azimuth *= panWidth(d);
    return pan(std::clamp(azimuth, -kQuarterTurn, kQuarterTurn), gain, monoSource);
}

} // namespace mrd::audio
