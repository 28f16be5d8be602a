#pragma once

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

private:
    float value_;
    float target_;
    float step_ = 0;
};

} // namespace mrd::audio
