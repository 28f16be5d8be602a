#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <span>

namespace mrd::audio {

/// A gain that moves to its target in equal steps, one a frame, so that changing it doesn't click.
class Ramp {
public:
    explicit Ramp(float value) : value_(value), target_(value) {}

    float value() const { return value_; }
    bool settled() const { return value_ == target_; }

    /// Reaches `target` after `frames` steps; at once when that is less than one.
    void moveTo(float target, float frames) {
        target_ = target;
        if (frames >= 1) {
            step_ = (target - value_) / frames;
        } else {
            value_ = target;
        }
    }

    /// Takes one step and returns the new value.
    float advance() {
        if (settled()) return value_;
        const float next = value_ + step_;
        // A step too small to change the value would never arrive.
        const bool arrived = next == value_ || (step_ > 0 ? next >= target_ : next <= target_);
        return value_ = arrived ? target_ : next;
    }

    /// Takes a step for each of `out`, storing each new value times `by` times `scale`: the same
    /// values as advance() one at a time, without a branch a sample on the way.
    void advance(std::span<float> out, float by, float scale) {
        size_t done = 0;
        if (!settled()) {
            done = step_ > 0 ? climb(out, by, scale, std::greater_equal())
                             : climb(out, by, scale, std::less_equal());
        }
        const float rest = value_ * by * scale;
        std::fill(out.begin() + done, out.end(), rest);
    }

private:
    /// The moving part of advance(out, ...): returns how many values it stored.
    template <class Passes>
    size_t climb(std::span<float> out, float by, float scale, Passes passes) {
        float value = value_;
        size_t done = 0;
        while (done < out.size()) {
            const float next = value + step_;
            const bool arrived = next == value || passes(next, target_);
            value = arrived ? target_ : next;
            out[done++] = value * by * scale;
            if (arrived) break;
        }
        value_ = value;
        return done;
    }

    float value_;
    float target_;
    float step_ = 0;
};

} // namespace mrd::audio
