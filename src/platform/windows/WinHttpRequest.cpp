#include "platform/windows/WinHttpRequest.h"

#include <iterator>
#include <optional>

#include "base/Mutex.h"
#include "base/Text.h"
#include "platform/windows/Wide.h"

namespace quest {
namespace {

using mrd::HttpTransfer;

constexpr DWORD kMaxHostLength = 255;
constexpr DWORD kMaxPathLength = 8191;

struct Completion {
    DWORD error = ERROR_SUCCESS;
    DWORD byteCount = 0;
};

std::string winHttpError(const char* step, DWORD code) {
    return mrd::format("%s failed (WinHTTP %lu)", step, code);
}

} // namespace

/// What WinHTTP's threads touch. After a cancel they may do so for longer than the request lives,
/// so the request handle holds a reference of its own until its last notification.
struct WinHttpRequest::Shared {
    std::wstring headers;
    std::string body;
    uint8_t buffer[HttpTransfer::kReadBufferBytes];

    mrd::Mutex mutex;
    mrd::ConditionVariable completed;
    std::optional<Completion> completion;

    void post(Completion result) {
        const std::lock_guard lock(mutex);
        completion = result;
        completed.notify_one();
    }

    std::optional<Completion> take(std::chrono::milliseconds patience) {
        std::unique_lock lock(mutex);
        completed.wait_for(lock, patience, [this] { return completion.has_value(); });
        return std::exchange(completion, std::nullopt);
    }
};

WinHttpRequest::WinHttpRequest(HttpTransfer& transfer)
    : transfer_(transfer), shared_(std::make_shared<Shared>()) {}

bool WinHttpRequest::run(HINTERNET session, const std::string& url,
                         const std::vector<std::string>& headers, const std::string* body) {
    if (open(session, url, body != nullptr) && listen() && send(headers, body) &&
        transfer_.begin(readHead())) {
        readBody();
    }
    return transfer_.finish();
}

bool WinHttpRequest::open(HINTERNET session, const std::string& url, bool isPost) {
    const std::wstring wideUrl = toWide(url.substr(0, url.find('#'))); // a fragment isn't sent
    // A length other than 0 asks for that part, as a pointer into the URL.
    URL_COMPONENTS parts{.dwStructSize = sizeof parts,
                         .dwHostNameLength = MAXDWORD,
                         .dwUrlPathLength = MAXDWORD,
                         .dwExtraInfoLength = MAXDWORD};
    if (!WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts) || parts.dwHostNameLength == 0 ||
        parts.dwHostNameLength > kMaxHostLength || parts.dwUrlPathLength > kMaxPathLength) {
        return transfer_.fail("bad URL");
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(std::wstring_view(parts.lpszUrlPath, parts.dwUrlPathLength));
    path += std::wstring_view(parts.lpszExtraInfo, parts.dwExtraInfoLength);

    connection_.reset(WinHttpConnect(session, host.c_str(), parts.nPort, 0));
    if (!connection_) return fail("connect", GetLastError());
    request_.reset(WinHttpOpenRequest(connection_.get(), isPost ? L"POST" : L"GET", path.c_str(),
                                      nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                      WINHTTP_FLAG_SECURE));
    return request_ || fail("request", GetLastError());
}

bool WinHttpRequest::listen() {
    auto reference = std::make_unique<std::shared_ptr<Shared>>(shared_);
    context_ = reinterpret_cast<DWORD_PTR>(reference.get());
    const DWORD notifications =
        WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES;
    if (!WinHttpSetOption(request_.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context_,
                          sizeof context_) ||
        WinHttpSetStatusCallback(request_.get(), onStatus, notifications, 0) ==
            WINHTTP_INVALID_STATUS_CALLBACK) {
        return fail("request", GetLastError());
    }
    static_cast<void>(reference.release()); // to onStatus
    return true;
}

void WinHttpRequest::onStatus(HINTERNET, DWORD_PTR context, DWORD status, void* information,
                              DWORD length) {
    auto* const reference = reinterpret_cast<std::shared_ptr<Shared>*>(context);
    Completion completion;
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: break;
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
            completion.byteCount = *static_cast<const DWORD*>(information);
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE: completion.byteCount = length; break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            completion.error = static_cast<const WINHTTP_ASYNC_RESULT*>(information)->dwError;
            break;
        case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING: delete reference; return;
        default: return;
    }
    // Once woken, the requesting thread may close the handle before this call has returned.
    const std::shared_ptr<Shared> shared = *reference;
    shared->post(completion);
}

bool WinHttpRequest::send(const std::vector<std::string>& headers, const std::string* body) {
    std::wstring& block = shared_->headers;
    for (const std::string& line : mrd::requestHeaders(headers, body != nullptr)) {
        block += toWide(line) + L"\r\n";
    }
    if (body) shared_->body = *body;
    const DWORD size = DWORD(shared_->body.size());
    return complete("send",
                    WinHttpSendRequest(request_.get(), block.empty() ? nullptr : block.c_str(),
                                       DWORD(block.size()), body ? shared_->body.data() : nullptr,
                                       size, size, context_)) &&
           complete("send", WinHttpReceiveResponse(request_.get(), nullptr));
}

HttpTransfer::Head WinHttpRequest::readHead() const {
    DWORD status = 0, size = sizeof status;
    WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    return {.status = int32_t(status),
            .contentLengths = headers("Content-Length"),
            .contentEncoding = header("Content-Encoding"),
            .lease = header(HttpTransfer::kLeaseHeader)};
}

// Every instance, each whole: a value too long to read must not read as absent.
std::vector<std::string> WinHttpRequest::headers(const char* name) const {
    const std::wstring wideName = toWide(name);
    std::vector<std::string> values;
    std::wstring value(mrd::kMaxHeaderValueBytes + 1, L'\0');
    for (DWORD index = 0, previous = 0;; previous = index) {
        DWORD size = DWORD(value.size() * sizeof(wchar_t));
        if (WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_CUSTOM, wideName.c_str(),
                                value.data(), &size, &index)) {
            values.push_back(toUtf8({value.data(), size / sizeof(wchar_t)}));
        } else if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && size > 0) {
            value.resize(size / sizeof(wchar_t) + 1);
            index = previous;
            continue;
        } else {
            return values;
        }
        if (index == previous) return values; // a client that doesn't count the instances
    }
}

std::string WinHttpRequest::header(const char* name) const {
    std::string list;
    for (const std::string& value : headers(name)) {
        list += (list.empty() ? "" : ", ") + value;
    }
    return list;
}

// Each read costs a round through WinHTTP's own threads, so reading only what has arrived, a TLS
// record or less, would set the speed. Windows ends a read of a whole buffer with what has
// arrived; Wine fills the buffer first, so while a server stalls in mid-body, up to a buffer that
// has arrived is not yet seen. A cancel ends the wait all the same.
void WinHttpRequest::readBody() {
    while (complete("read", WinHttpReadData(request_.get(), shared_->buffer,
                                            DWORD(std::size(shared_->buffer)), nullptr)) &&
           byteCount_ > 0 && transfer_.write({shared_->buffer, byteCount_})) {
    }
}

bool WinHttpRequest::complete(const char* step, BOOL started) {
    if (!started) return fail(step, GetLastError());
    std::optional<Completion> completion;
    while (!(completion = shared_->take(HttpTransfer::kPollInterval))) {
        if (!transfer_.poll()) return false;
    }
    byteCount_ = completion->byteCount;
    return completion->error == ERROR_SUCCESS || fail(step, completion->error);
}

bool WinHttpRequest::fail(const char* step, DWORD code) {
    return transfer_.fail(winHttpError(step, code));
}

} // namespace quest
