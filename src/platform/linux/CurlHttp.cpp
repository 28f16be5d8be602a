/*
 * Carries out HTTPS requests through libcurl, each on handles of its own that are freed when it
 * ends. A request sets its options, then alternates between letting libcurl work and polling the
 * transfer, which can stop it. The transfer is given the answer's head before the first piece of
 * the body, or after the exchange when no body came. Errors and the final verdict go through the
 * transfer too, and its result is what the caller gets.
 */
#include <curl/curl.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "base/Job.h"
#include "base/Owned.h"
#include "base/Text.h"
#include "gallery/HttpTransfer.h"
#include "platform/Services.h"

namespace quest {
namespace {

using mrd::HttpTransfer;

constexpr long kMaxRedirects = 10;

/// One request. It runs on a multi handle, whose waits can be bounded, so that it can poll.
class CurlRequest {
public:
    explicit CurlRequest(HttpTransfer& transfer) : transfer_(transfer) {
        // The handles were created by the member initialisers below, so this is the first chance
        // to look at them. The header list isn't checked, as null is simply an empty list.
        if (!address_ || !multi_ || !easy_) throw std::bad_alloc();
    }

    bool run(const std::string& url, const std::vector<std::string>& headers,
             const std::string* body) {
        // Without the first flag, libcurl refuses a URL that has a space in it.
        const unsigned flags = CURLU_ALLOW_SPACE | CURLU_URLENCODE;
        if (curl_url_set(address_.get(), CURLUPART_URL, url.c_str(), flags) != CURLUE_OK) {
            return transfer_.fail("bad URL");
        }
        setConnectionOptions();
        setMessage(headers, body);

        const CURLcode result = perform();
        const bool cut = result == CURLE_PARTIAL_FILE;
        // When the transfer was stopped, curl's error is only a consequence, so it isn't reported
        // and finish() answers. Otherwise the text tells how far it got: a timeout before the head
        // reads "send failed (curl 28: ...)", one during the body "read failed".
        if (!transfer_.stopped() && result != CURLE_OK && !cut) {
            return transfer_.fail(mrd::format("%s failed (curl %d: %s)",
                                              transfer_.begun() ? "read" : "send", int(result),
                                              curl_easy_strerror(result)));
        }
        // The head is judged first, as it is when the body comes. A body that ended early, by
        // whichever framing, never passes: it is said as the transfer says it.
        if (!transfer_.stopped() && begin() && cut) {
            return transfer_.fail("the answer was cut short");
        }
        return transfer_.finish();
    }

private:
    template <class Value>
    void set(CURLoption option, Value value) {
        curl_easy_setopt(easy_.get(), option, value);
    }

    void setConnectionOptions() {
        set(CURLOPT_CURLU, address_.get());
        set(CURLOPT_PROTOCOLS_STR, "https"); // which holds for redirects too
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, kMaxRedirects);
        set(CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        // OpenSSL's setting for whom to trust; libcurl overrides it with a built-in path.
        if (const char* authorities = std::getenv("SSL_CERT_FILE")) {
            set(CURLOPT_CAINFO, authorities);
        }
        set(CURLOPT_CONNECTTIMEOUT, long(HttpTransfer::kConnectTimeout.count()));
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, long(HttpTransfer::kSilenceTimeout.count()));
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_QUICK_EXIT, 1L); // a cancel doesn't wait for a name lookup
        set(CURLOPT_BUFFERSIZE, long(HttpTransfer::kReadBufferBytes));
        set(CURLOPT_WRITEFUNCTION, &CurlRequest::onBody);
        set(CURLOPT_WRITEDATA, this);
    }

    void setMessage(const std::vector<std::string>& headers, const std::string* body) {
        for (const std::string& line : mrd::requestHeaders(headers, body != nullptr)) {
            // Appending returns the head of the list, which stays the same after the first line,
            // so the owner takes it only once. On failure the old list is untouched and still
            // owned.
            curl_slist* const list = curl_slist_append(headers_.get(), line.c_str());
            if (!list) throw std::bad_alloc();
            if (!headers_) headers_.reset(list);
        }
        set(CURLOPT_HTTPHEADER, headers_.get());
        set(CURLOPT_USERAGENT, HttpTransfer::kUserAgent);
        // The transfer undoes the encoding, and so sees whether a compressed stream ended.
        set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
        // A body makes the request a POST, even an empty one. libcurl doesn't copy the bytes, so
        // they must stay in place until run() returns; the explicit size lets them contain zeros.
        if (body) {
            set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
            set(CURLOPT_POSTFIELDS, body->data());
        }
    }

    CURLcode perform() {
        curl_multi_add_handle(multi_.get(), easy_.get());
        const int patience = int(HttpTransfer::kPollInterval.count());
        int running = 0;
        // Whether the exchange is still running is asked before the poll, so a cancel that arrives
        // in the round that completes it doesn't discard the result.
        while (curl_multi_perform(multi_.get(), &running) == CURLM_OK && running > 0 &&
               transfer_.poll()) {
            // Wakes as soon as a socket is ready, and at the latest after the poll interval, so a
            // silent server can't delay a cancel for longer.
            curl_multi_poll(multi_.get(), nullptr, 0, patience, nullptr);
        }
        int queued = 0;
        // There is a message only for an exchange that ended by itself. When the loop was left
        // early there is none, and it counts as aborted.
        const CURLMsg* const done = curl_multi_info_read(multi_.get(), &queued);
        return done ? done->data.result : CURLE_ABORTED_BY_CALLBACK;
    }

    /// The values of every instance of the header in the last answer, in order.
    std::vector<std::string> headers(const char* name) const {
        constexpr int kAfterRedirects = -1;
        std::vector<std::string> values;
        curl_header* found = nullptr;
        for (size_t index = 0; curl_easy_header(easy_.get(), name, index, CURLH_HEADER,
                                                kAfterRedirects, &found) == CURLHE_OK;
             ++index) {
            values.emplace_back(found->value);
            if (index + 1 >= found->amount) break;
        }
        return values;
    }

    /// Several instances read as one list, as the header's meaning is.
    std::string header(const char* name) const {
        std::string list;
        for (const std::string& value : headers(name)) {
            // Two headers "gzip" and "br" give "gzip, br".
            list += (list.empty() ? "" : ", ") + value;
        }
        return list;
    }

    // Passes on the head once, however often it is called: onBody() calls it for each piece, and
    // run() once more for an answer without a body.
    bool begin() {
        if (transfer_.begun()) return true;
        long status = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
        // The lengths are kept apart rather than joined, so that the transfer can see whether
        // several were sent.
        return transfer_.begin({.status = int32_t(status),
                                .contentLengths = headers("Content-Length"),
                                .contentEncoding = header("Content-Encoding"),
                                .lease = header(HttpTransfer::kLeaseHeader)});
    }

    // libcurl passes the size in two factors, of which the first is always 1, so the second alone
    // is the number of bytes.
    static size_t onBody(char* data, size_t, size_t size, void* context) {
        CurlRequest& self = *static_cast<CurlRequest*>(context);
        const std::span bytes(reinterpret_cast<const uint8_t*>(data), size);
        bool goOn = false;
        // No exception may pass through libcurl.
        if (std::string error;
            !mrd::runGuarded([&] { goOn = self.begin() && self.transfer_.write(bytes); }, &error)) {
            self.transfer_.fail(error);
        }
        // Anything but the full size makes libcurl end the exchange. The error code does so even
        // for an empty piece, where 0 would mean success.
        return goOn ? size : CURL_WRITEFUNC_ERROR;
    }

    HttpTransfer& transfer_;
    mrd::Owned<CURLU*, mrd::ReleaseWith<curl_url_cleanup>> address_{curl_url()};
    mrd::Owned<curl_slist*, mrd::ReleaseWith<curl_slist_free_all>> headers_;
    mrd::Owned<CURLM*, mrd::ReleaseWith<curl_multi_cleanup>> multi_{curl_multi_init()};
    // Declared last and so freed first, while the URL, the header list and the multi handle that
    // it refers to still exist.
    mrd::Owned<CURL*, mrd::ReleaseWith<curl_easy_cleanup>> easy_{curl_easy_init()};
};

class CurlHttp final : public mrd::Http {
public:
    bool request(const std::string& url, const std::vector<std::string>& headers,
                 const std::string* body, const std::string& savePath, mrd::HttpResponse& response,
                 const mrd::HttpProgress& progress) override {
        // Runs once, at the first request, and other threads wait for it meanwhile. A failure
        // holds for the rest of the process.
        static const bool available = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        HttpTransfer transfer(savePath, response, progress, freeSpace);
        if (!available) return transfer.fail("libcurl is unavailable");
        return transfer.checkUrl(url) && CurlRequest(transfer).run(url, headers, body);
    }
};

} // namespace

std::unique_ptr<mrd::Http> makeHttp() {
    return std::make_unique<CurlHttp>();
}

} // namespace quest
