#pragma once

#include <cstddef>
#include <string>

#include "gallery/Http.h"
#include "gallery/SceneDownload.h"

namespace mrd {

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
    /// lease has expired is renewed and tried once more.
    bool fetch(const std::string& url, const std::string& savePath, HttpResponse& response,
               std::string* error);

private:
    void request(const std::string& url, const std::string& savePath, HttpResponse& response);
    bool renewAccess(const std::string& url, std::string& renewed, std::string* error);
    bool report(float fractionOfFile);
    std::string failureText(const HttpResponse& response) const;

    Http& http_;
    const FetchOptions& options_;
    const DownloadProgress& progress_;
    Stage stage_;
    size_t index_ = 0;
    size_t count_ = 1;
    bool cancelled_ = false;
};

} // namespace mrd
