#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "gallery/Http.h"
#include "gallery/SceneDownload.h"

namespace mrd {

/// The most that a file may take, and the sentence that refuses one that is larger.
struct FileBound {
    uint64_t bytes = UINT64_MAX;
    const char* refusal = "";
};

/// Makes the requests of one scene download, and turns their progress into that of the whole.
class Downloader {
public:
    /// A part of the download, and the stretch of the progress bar that its files share.
    struct Stage {
        const char* text = "";
        float base = 0;
        float span = 1;
    };

    /// All three must outlive the downloader.
    Downloader(Http& http, const FetchOptions& options, const DownloadProgress& progress)
        : http_(http), options_(options), progress_(progress) {}

    /// The next fetch is file `index` of the stage's `count`.
    void setStage(const Stage& stage, size_t index = 0, size_t count = 1);

    /// Fetches one file to `savePath`, or into `response` when that is empty. An address whose
    /// lease has expired is renewed and tried once more. A file above `bound` is refused before
    /// it is made when its length is announced, and otherwise within a megabyte of the bound.
    bool fetch(const std::string& url, const std::string& savePath, HttpResponse& response,
               std::string* error, const FileBound& bound = {});

    /// Writes a whole file that the download made itself, with the bounds of every file it
    /// fetches; `failure` says why it couldn't, unless the drive's room or the file bound did.
    bool save(const std::string& path, std::span<const uint8_t> bytes, const char* failure,
              std::string* error);

private:
    void request(const std::string& url, const std::string& savePath, HttpResponse& response,
                 const FileBound& bound);
    bool renewAccess(const std::string& url, std::string& renewed, std::string* error);
    bool report(float fractionOfFile);
    void noteRoom(bool unknown);
    std::string failureText(const HttpResponse& response) const;
    static std::optional<std::string> boundText(const std::string& error);

    Http& http_;
    const FetchOptions& options_;
    const DownloadProgress& progress_;
    Stage stage_;
    size_t index_ = 0;
    size_t count_ = 1;
    bool cancelled_ = false;
    bool toldRoomUnknown_ = false;
    const char* refusal_ = nullptr; // why the bound stopped the last fetch
};

} // namespace mrd
