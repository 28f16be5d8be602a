// One synchronous request, read a megabyte at a time straight into the file: no progress, limits,
// cancelling or checks but the status.

#include <windows.h>

#include <winhttp.h>

#include <vector>

#include "PlainRead.h"
#include "base/Owned.h"
#include "base/Text.h"
#include "platform/windows/Wide.h"

namespace mrd::bench {
namespace {

using Internet = Owned<HINTERNET, ReleaseWith<WinHttpCloseHandle>>;
using File = Owned<HANDLE, ReleaseWith<CloseHandle>>;

constexpr DWORD kChunkBytes = 1 << 20;

// The proxy that the viewer takes under Wine, which names it for the machine.
DWORD proxySetting() {
    // The two strings that this call fills in belong to the caller, hence the GlobalFree calls.
    // Only the access type is used: with the default proxy type, WinHttpOpen reads the machine's
    // setting for itself.
    WINHTTP_PROXY_INFO machine{};
    WinHttpGetDefaultProxyConfiguration(&machine);
    if (machine.lpszProxy) GlobalFree(machine.lpszProxy);
    if (machine.lpszProxyBypass) GlobalFree(machine.lpszProxyBypass);
    return machine.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY
               ? WINHTTP_ACCESS_TYPE_DEFAULT_PROXY
               : WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY;
}

} // namespace

bool plainDownload(const std::string& url, const std::string& path, std::string& error) {
    // Call this straight after the call that failed, since any other call may overwrite the last
    // error. It returns false so that a caller can report and leave in one statement; the handles
    // close only after the message is made.
    const auto failed = [&](const char* what) {
        error = format("%s failed (%lu)", what, GetLastError());
        return false;
    };
    const std::wstring wideUrl = quest::toWide(url);
    // WinHttpCrackUrl copies into these buffers, and no part of a URL is longer than the whole.
    std::wstring host(wideUrl.size(), L'\0'), target(wideUrl.size(), L'\0');
    URL_COMPONENTS parts{.dwStructSize = sizeof parts,
                         .lpszHostName = host.data(),
                         .dwHostNameLength = DWORD(host.size()),
                         .lpszUrlPath = target.data(),
                         .dwUrlPathLength = DWORD(target.size())};
    if (!WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts)) return failed("WinHttpCrackUrl");
    // The lengths now say what was copied: for a 30-character URL with an 11-character host, the
    // host shrinks from 30 to 11.
    host.resize(parts.dwHostNameLength);
    target.resize(parts.dwUrlPathLength);

    // Flags of 0 make the session synchronous, so each later call blocks until it is done. The
    // handles are declared from parent to child and so close in the opposite order, the request
    // first.
    const Internet session(
        WinHttpOpen(L"bench", proxySetting(), WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return failed("WinHttpOpen");
    const Internet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection) return failed("WinHttpConnect");
    const Internet request(WinHttpOpenRequest(connection.get(), L"GET", target.c_str(), nullptr,
                                              WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                              WINHTTP_FLAG_SECURE));
    if (!request) return failed("WinHttpOpenRequest");
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
        return failed("WinHttpSendRequest");
    }
    if (!WinHttpReceiveResponse(request.get(), nullptr)) return failed("WinHttpReceiveResponse");
    // The size goes in as the buffer's room and comes out as what was used; the number flag asks
    // for a DWORD instead of text.
    DWORD status = 0, size = sizeof status;
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return failed("WinHttpQueryHeaders");
    }
    // This comes before the file is created, so a refused request leaves an existing file as it
    // was.
    if (status != HTTP_STATUS_OK) {
        error = format("status %lu", status);
        return false;
    }

    const HANDLE created = CreateFileW(quest::toWide(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure with this value, not null, so it is checked before the handle
    // gets an owner.
    if (created == INVALID_HANDLE_VALUE) return failed("CreateFileW");
    const File file(created);
    std::vector<char> chunk(kChunkBytes);
    for (;;) {
        DWORD read = 0, written = 0;
        if (!WinHttpReadData(request.get(), chunk.data(), kChunkBytes, &read)) {
            return failed("WinHttpReadData");
        }
        // A successful read of no bytes marks the end of the body.
        if (read == 0) return true;
        if (!WriteFile(file.get(), chunk.data(), read, &written, nullptr) || written != read) {
            return failed("WriteFile");
        }
    }
}

} // namespace mrd::bench
