#pragma once

#include <string>

namespace mrd::audio {

class Mixer;

/// Plays a mixer on the system's default sound device.
class Output {
public:
    virtual ~Output() = default;

    /// Begins pulling from `mixer` on a thread of its own, until stop. False when no device opened;
    /// the output then keeps looking for one.
    virtual bool start(Mixer* mixer, std::string* error) = 0;

    /// Ends the pulling and joins the thread. Harmless when not started.
    virtual void stop() = 0;

    /// Called once a frame, from the frame thread.
    virtual void update() = 0;
};

} // namespace mrd::audio
