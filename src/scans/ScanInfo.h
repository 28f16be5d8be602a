#pragma once

#include <cstdint>
#include <string>

namespace mrd::scan {

/// The summary of one scan folder. What couldn't be read keeps its empty value.
struct ScanInfo {
    std::string name; ///< the folder's name, which is the scan's id: usually YYYYMMDD-HHMMSS
    std::string path;
    std::string title;
    int64_t created = 0;
    int32_t photos = 0;
    int32_t depthFrames = 0;
    int32_t posedFrames = 0; ///< frames whose camera pose is known
    double seconds = 0;      ///< how long the capture took
    uint64_t bytes = 0;      ///< of every file in the folder
    bool sent = false;       ///< the headset has sent it to a computer
    std::string coverPhoto;  ///< a path; empty when the scan has none
};

} // namespace mrd::scan
