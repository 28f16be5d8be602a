#pragma once

#include "audio/DeviceOutput.h"

/// Plays on Windows' default render device, in shared mode and driven by the device's events.
class WasapiOutput final : public mrd::audio::DeviceOutput {
public:
    WasapiOutput();
};
