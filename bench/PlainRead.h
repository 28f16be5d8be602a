#pragma once

#include <string>

namespace mrd::bench {

/// Fetches `url` into the file `path` in the plainest way the platform has, with none of the
/// viewer's code: the floor that the viewer's download is held to. False, and what failed, when
/// it didn't succeed.
bool plainDownload(const std::string& url, const std::string& path, std::string& error);

} // namespace mrd::bench
