#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Files.h"
#include "gallery/DriveFile.h"
#include "gallery/Http.h"
#include "gallery/SceneInfo.h"

namespace mrd {

/// The most chunks that a scene may be split into. Each makes a folder and costs a request before
/// any of its splats arrive. A scene at the top of the splat budget, 8 million splats with about
/// as many again in its coarser levels, would need this many only if each chunk held 4,096
/// splats; real chunks hold tens of thousands.
inline constexpr size_t kMaxLodChunks = 4096;

struct FetchOptions {
    std::string folder;               ///< emptied by every download
    TreeRemover removeTree;           ///< what empties it
    FreeSpace freeSpace;              ///< the room on its drive, for the files that it writes
    uint32_t budget = 0;              ///< the splats that the chosen levels of detail should fit
    std::vector<std::string> headers; ///< further header lines for every file
    std::string renewUrl;             ///< where an expired address is exchanged for a new one
};

/// Told what is being done and the fraction of the whole download; returns false to cancel.
using DownloadProgress = std::function<bool(const std::string& stage, float fraction)>;

/// Fills the folder for loadFetchedScene: with the scene's one file, or with the chunks that the
/// budget needs. A failure, or a cancel, leaves the folder empty. `progress` may be empty. Every
/// file that it writes there has the bounds of a DriveFile.
bool downloadScene(Http& http, const SceneInfo& info, const FetchOptions& options,
                   const DownloadProgress& progress, std::string* error = nullptr);

/// Removes all that a download put in its folder, and logs when it can't.
void emptyDownloadFolder(const FetchOptions& options);

} // namespace mrd
