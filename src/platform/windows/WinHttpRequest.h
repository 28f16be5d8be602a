#pragma once

#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Owned.h"
#include "gallery/HttpTransfer.h"

namespace quest {

using InternetHandle = mrd::Owned<HINTERNET, mrd::ReleaseWith<WinHttpCloseHandle>>;

/// One request on an asynchronous session, run to its end by the calling thread. A synchronous
/// WinHTTP call can't be broken off, so a silent server would hold up a cancel, or the end of the
/// program, for a whole time-out.
class WinHttpRequest {
public:
    explicit WinHttpRequest(mrd::HttpTransfer& transfer);

    bool run(HINTERNET session, const std::string& url, const std::vector<std::string>& headers,
             const std::string* body);

private:
    struct Shared;

    static void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, void* information,
                                  DWORD length);

    bool open(HINTERNET session, const std::string& url, bool isPost);
    bool listen();
    bool send(const std::vector<std::string>& headers, const std::string* body);
    mrd::HttpTransfer::Head readHead() const;
    std::vector<std::string> headers(const char* name) const;
    std::string header(const char* name) const;
    void readBody();

    /// Waits for the operation that a call has `started`.
    bool complete(const char* step, BOOL started);
    bool fail(const char* step, DWORD code);

    mrd::HttpTransfer& transfer_;
    std::shared_ptr<Shared> shared_;
    DWORD_PTR context_ = 0;
    DWORD byteCount_ = 0; // of the last completed operation
    InternetHandle connection_;
    InternetHandle request_;
};

} // namespace quest
