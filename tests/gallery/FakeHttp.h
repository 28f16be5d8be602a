#pragma once

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gallery/HttpTransfer.h"
#include "platform/Services.h"

namespace mrd::test {

/// Answers from a table, through the transfer that the real clients use; 404 for anything else.
class FakeHttp : public Http {
public:
    struct Answer {
        std::string body;
        int32_t status = kHttpOk;
        std::string lease;
        std::optional<uint64_t> length; ///< what the answer announces: the body's size when none
        std::optional<std::string> lengthText; ///< the Content-Length header as sent, when given
        std::string encoding;                  ///< the Content-Encoding that `body` is in
    };

    /// Where the transfers learn what room is left.
    FreeSpace freeSpace = quest::freeSpace;

    void set(const std::string& url, Answer answer) {
        const std::lock_guard lock(mutex_);
        answers_[url] = std::move(answer);
    }

    /// Keeps requests for `url` waiting, polling as a real client does, until another is named.
    void hold(const std::string& url) {
        const std::lock_guard lock(mutex_);
        held_ = url;
        changed_.notify_all();
    }

    /// The URLs asked for, each followed by a blank and its body if it had one.
    std::vector<std::string> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

    void awaitRequest(const std::string& url) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return std::ranges::count(requests_, url) > 0; });
    }

    bool request(const std::string& url, const std::vector<std::string>&, const std::string* body,
                 const std::string& savePath, HttpResponse& response,
                 const HttpProgress& progress) override {
        HttpTransfer transfer(savePath, response, progress, freeSpace);
        std::unique_lock lock(mutex_);
        requests_.push_back(body ? url + " " + *body : url);
        changed_.notify_all();
        while (
            !changed_.wait_for(lock, std::chrono::milliseconds(10), [&] { return held_ != url; })) {
            if (!transfer.poll()) return false;
        }
        const Answer answer = answers_.try_emplace(url, Answer{"", kHttpNotFound}).first->second;
        lock.unlock();

        const std::span bytes(reinterpret_cast<const uint8_t*>(answer.body.data()),
                              answer.body.size());
        if (transfer.begin({.status = answer.status,
                            .contentLengths = {answer.lengthText.value_or(
                                std::to_string(answer.length.value_or(bytes.size())))},
                            .contentEncoding = answer.encoding,
                            .lease = answer.lease})) {
            // In pieces of the size that a real client reads.
            for (size_t at = 0; at < bytes.size(); at += HttpTransfer::kReadBufferBytes) {
                if (!transfer.write(bytes.subspan(at).first(
                        std::min(bytes.size() - at, HttpTransfer::kReadBufferBytes)))) {
                    break;
                }
            }
        }
        return transfer.finish();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> requests_;
    std::string held_;
};

} // namespace mrd::test
