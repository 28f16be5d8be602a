#pragma once

#include <string>

#include "support/TempFolder.h"

namespace mrd::test {

/// Collects what is logged during its life.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();

    /// The lines so far, each with its time stamp and level letter and ending in "\n".
    std::string text() const;

private:
    TempFolder folder_;
};

} // namespace mrd::test
