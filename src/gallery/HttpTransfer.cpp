#include "gallery/HttpTransfer.h"

#include <algorithm>
#include <cassert>
#include <charconv>

#include "base/Files.h"
#include "base/Text.h"

namespace mrd {
namespace {

constexpr uint64_t kMaxBodyBytes = 256 << 20;
constexpr size_t kMaxErrorBodyBytes = 64 << 10;
constexpr size_t kMaxLeaseBytes = 255;
constexpr uint64_t kReportBytes = 512 << 10;

} // namespace

HttpTransfer::HttpTransfer(const std::string& savePath, HttpResponse& response,
                           const HttpProgress& progress, FreeSpace freeSpace)
    : savePath_(savePath),
      response_(response),
      progress_(progress),
      freeSpace_(std::move(freeSpace)) {
    assert(freeSpace_);
    response_ = {};
}

bool HttpTransfer::checkUrl(const std::string& url) {
    const auto isControl = [](char c) { return static_cast<unsigned char>(c) < ' '; };
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos || std::ranges::any_of(url, isControl)) {
        return fail("bad URL");
    }
    return toLower(url.substr(0, schemeEnd)) == "https" || fail("not HTTPS");
}

bool HttpTransfer::begin(const Head& head) {
    begun_ = true;
    response_.status = head.status;
    if (head.lease.size() <= kMaxLeaseBytes) response_.lease = head.lease;
    if (!succeeding()) return true;

    const std::string& length = head.contentLength;
    std::from_chars(length.data(), length.data() + length.size(), total_);
    encoded_ = !head.contentEncoding.empty() && toLower(head.contentEncoding) != "identity";
    if (savePath_.empty()) return total_ <= kMaxBodyBytes || fail(kAnswerTooLarge);
    // Before the file is made, so that a refused answer leaves nothing behind.
    if (total_ > kMaxFileBytes) return fail(kFileTooLarge);
    if (!leavesRoom()) return false;
    file_.open(toPath(savePath_), std::ios::binary);
    return file_.is_open() || failToWrite();
}

bool HttpTransfer::write(std::span<const uint8_t> bytes) {
    if (!succeeding()) return keepErrorText(bytes);

    if (file_.is_open()) {
        const uint64_t received = received_ + bytes.size();
        if (received > kMaxFileBytes) return fail(kFileTooLarge);
        if (received - spaceChecked_ > kSpaceCheckBytes && !leavesRoom()) return false;
        received_ = received;
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (unwritten_.empty() && text.size() >= kReadBufferBytes) {
            if (!file_.write(text.data(), std::streamsize(text.size()))) return failToWrite();
        } else {
            unwritten_.append(text);
            if (unwritten_.size() >= kReadBufferBytes && !flush()) return failToWrite();
        }
    } else {
        received_ += bytes.size();
        if (received_ > kMaxBodyBytes) return fail(kAnswerTooLarge);
        response_.body.insert(response_.body.end(), bytes.begin(), bytes.end());
    }
    return received_ - reported_ >= kReportBytes ? report() : poll();
}

// TLS delivers a few kilobytes at a time, and the stream would make a system call of each piece.
bool HttpTransfer::flush() {
    file_.write(unwritten_.data(), std::streamsize(unwritten_.size()));
    unwritten_.clear();
    return bool(file_);
}

// Asked before the file is made and then before each stretch of it, for what may come until the
// next time: all that is still announced, or a stretch when that is less or not known.
bool HttpTransfer::leavesRoom() {
    spaceChecked_ = received_;
    const uint64_t announced = !encoded_ && total_ > received_ ? total_ - received_ : 0;
    const uint64_t coming = std::max(announced, kSpaceCheckBytes) + unwritten_.size();
    const size_t folderEnd = savePath_.find_last_of("/\\");
    const std::optional<uint64_t> free =
        freeSpace_(folderEnd == std::string::npos ? "." : savePath_.substr(0, folderEnd + 1));
    return !free || *free >= kMinFreeDriveBytes + coming || fail(kDriveNearlyFull);
}

bool HttpTransfer::keepErrorText(std::span<const uint8_t> bytes) {
    std::vector<uint8_t>& body = response_.body;
    bytes = bytes.first(std::min(bytes.size(), kMaxErrorBodyBytes - body.size()));
    body.insert(body.end(), bytes.begin(), bytes.end());
    stopped_ = body.size() == kMaxErrorBodyBytes;
    return !stopped_ && poll();
}

bool HttpTransfer::poll() {
    return Clock::now() - reportTime_ < kPollInterval || report();
}

bool HttpTransfer::report() {
    reported_ = received_;
    reportTime_ = Clock::now();
    if (!progress_ || progress_(received_, total_)) return true;
    response_.body = {};
    return fail("cancelled");
}

bool HttpTransfer::finish() {
    if (!response_.error.empty()) return false;
    if (!succeeding()) return true;
    if (!encoded_ && received_ < total_) return fail("the answer was cut short");
    if (!report()) return false;
    if (!file_.is_open()) return true;
    flush();
    // A full disk may only show when the last buffered bytes are written.
    file_.close();
    return bool(file_) || failToWrite();
}

bool HttpTransfer::fail(std::string error) {
    stopped_ = true;
    response_.status = 0;
    if (response_.error.empty()) response_.error = std::move(error);
    return false;
}

bool HttpTransfer::failToWrite() {
    return fail("can't write " + savePath_);
}

std::vector<std::string> requestHeaders(std::vector<std::string> lines, bool isPost) {
    const auto namesType = [](const std::string& line) {
        return toLower(line).starts_with("content-type:");
    };
    if (isPost && std::ranges::none_of(lines, namesType)) lines.push_back(kJsonContentType);
    return lines;
}

} // namespace mrd
