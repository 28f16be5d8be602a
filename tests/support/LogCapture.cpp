/*
 * Sends the log to a file in a temporary folder and reads it back with plain line ends.
 */
#include "support/LogCapture.h"

#include "base/Log.h"

namespace mrd::test {

LogCapture::LogCapture() {
    setLogFile(folder_ / "log");
}

LogCapture::~LogCapture() {
    // Runs before folder_ is destroyed, so the log leaves the file while its folder still exists.
    setLogFile("");
}

std::string LogCapture::text() const {
    std::string lines = folder_.read("log");
    std::erase(lines, '\r');
    return lines;
}

} // namespace mrd::test
