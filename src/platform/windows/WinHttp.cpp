#include "gallery/HttpTransfer.h"
#include "platform/Services.h"
#include "platform/windows/Wide.h"
#include "platform/windows/WinHttpRequest.h"

namespace quest {
namespace {

using mrd::HttpTransfer;
using SystemText = mrd::Owned<wchar_t*, mrd::ReleaseWith<GlobalFree>>;

bool userNamesProxy() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
    WinHttpGetIEProxyConfigForCurrentUser(&user);
    const SystemText script(user.lpszAutoConfigUrl), proxy(user.lpszProxy),
        bypass(user.lpszProxyBypass);
    return script || proxy;
}

bool machineNamesProxy() {
    WINHTTP_PROXY_INFO machine{};
    WinHttpGetDefaultProxyConfiguration(&machine);
    const SystemText proxy(machine.lpszProxy), bypass(machine.lpszProxyBypass);
    return machine.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY;
}

// The automatic setting takes the user's proxy, else the machine's. Wine accepts it and uses
// neither, so the machine's is asked for by name where it is the one that applies.
DWORD proxySetting() {
    return machineNamesProxy() && !userNamesProxy() ? WINHTTP_ACCESS_TYPE_DEFAULT_PROXY
                                                    : WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY;
}

class WinHttp final : public mrd::Http {
public:
    WinHttp()
        : session_(WinHttpOpen(toWide(HttpTransfer::kUserAgent).c_str(), proxySetting(),
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                               WINHTTP_FLAG_ASYNC)) {
        if (!session_) return;
        constexpr int kConnect = std::chrono::milliseconds(HttpTransfer::kConnectTimeout).count();
        constexpr int kSilence = std::chrono::milliseconds(HttpTransfer::kSilenceTimeout).count();
        WinHttpSetTimeouts(session_.get(), kConnect, kConnect, kSilence, kSilence);
        // Systems before TLS 1.3 refuse the whole value.
        if (!set(WINHTTP_OPTION_SECURE_PROTOCOLS,
                 WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3)) {
            set(WINHTTP_OPTION_SECURE_PROTOCOLS, WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2);
        }
        // No decompression: the transfer undoes the encoding itself, since a stream that lacks
        // its end must fail as it does on every platform, and Wine's client doesn't decompress.
    }

    bool request(const std::string& url, const std::vector<std::string>& headers,
                 const std::string* body, const std::string& savePath, mrd::HttpResponse& response,
                 const mrd::HttpProgress& progress) override {
        HttpTransfer transfer(savePath, response, progress, freeSpace);
        if (!session_) return transfer.fail("WinHTTP is unavailable");
        return transfer.checkUrl(url) &&
               WinHttpRequest(transfer).run(session_.get(), url, headers, body);
    }

private:
    bool set(DWORD option, DWORD value) {
        return WinHttpSetOption(session_.get(), option, &value, sizeof value);
    }

    InternetHandle session_;
};

} // namespace

std::unique_ptr<mrd::Http> makeHttp() {
    return std::make_unique<WinHttp>();
}

} // namespace quest
