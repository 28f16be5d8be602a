#include "gallery/HttpTransfer.h"

#include <algorithm>
#include <cassert>
#include <charconv>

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
    : savePath_(savePath), response_(response), progress_(progress), file_(std::move(freeSpace)) {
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
    // A length that can't be read would let a body cut short pass for a whole one.
    const std::optional<uint64_t> length = parseContentLength(head.contentLengths);
    if (!length) return fail("the answer's length is unreadable");
    response_.status = head.status;
    if (head.lease.size() <= kMaxLeaseBytes) response_.lease = head.lease;
    bool known = true;
    inflater_ = BodyInflater::make(head.contentEncoding, known);
    if (!succeeding()) return true; // the start of its text is kept as it comes, decoded if it can

    total_ = *length;
    if (!known) return fail("the answer's encoding is unknown");
    // Told before a byte is kept or the file is made, so that the caller may refuse the answer.
    if (!report()) return false;
    if (savePath_.empty()) return total_ <= kMaxBodyBytes || fail(kAnswerTooLarge);
    return file_.open(savePath_, total_) || fail(file_.error());
}

bool HttpTransfer::write(std::span<const uint8_t> bytes) {
    const bool ok = succeeding();
    if (!inflater_) {
        sent_ += bytes.size();
        return ok ? keep(bytes) : keepErrorText(bytes);
    }
    bool damaged = false;
    const auto take = [&](std::span<const uint8_t> piece) {
        return ok ? keep(piece) : keepErrorText(piece);
    };
    const bool decoded = inflater_->inflate(bytes, take, damaged);
    // Counted once decoded, so that the progress reaches the length only once the body is whole.
    sent_ += bytes.size();
    if (decoded || !damaged) return !stopped_;
    if (ok) return fail("the answer's compressed data is damaged");
    stopped_ = true; // what was decoded of an error's text stays
    return false;
}

// The bounds hold for the decoded body, which is what takes room.
bool HttpTransfer::keep(std::span<const uint8_t> bytes) {
    if (file_.isOpen()) {
        if (!file_.write(bytes)) return fail(file_.error());
        decoded_ += bytes.size();
    } else {
        decoded_ += bytes.size();
        if (decoded_ > kMaxBodyBytes) return fail(kAnswerTooLarge);
        response_.body.insert(response_.body.end(), bytes.begin(), bytes.end());
    }
    return decoded_ - reported_ >= kReportBytes ? report() : poll();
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

// The bytes as sent are what the length counts; what they decode to is what takes room.
bool HttpTransfer::report() {
    reported_ = decoded_;
    reportTime_ = Clock::now();
    if (!progress_ || progress_(succeeding() ? sent_ : 0, total_, decoded_)) return true;
    response_.body = {};
    return fail("cancelled");
}

bool HttpTransfer::finish() {
    response_.roomUnknown = file_.roomUnknown();
    if (!response_.error.empty()) return false;
    if (!succeeding()) return true;
    // Judged here for every client, since Wine's reports a body short of its length as whole. A
    // body without a byte is empty, whatever encoding the answer names, as servers send one.
    if (sent_ < total_ || (inflater_ && sent_ > 0 && !inflater_->ended())) {
        return fail("the answer was cut short");
    }
    if (!report()) return false;
    return !file_.isOpen() || file_.close() || fail(file_.error());
}

bool HttpTransfer::fail(std::string error) {
    stopped_ = true;
    response_.status = 0;
    if (response_.error.empty()) response_.error = std::move(error);
    return false;
}

std::optional<uint64_t> parseContentLength(const std::vector<std::string>& values) {
    std::optional<uint64_t> found;
    for (const std::string& value : values) {
        if (value.size() > kMaxHeaderValueBytes) return std::nullopt;
        for (std::string_view text : split(value, ',')) {
            // The blanks around a value are no part of it.
            const size_t first = text.find_first_not_of(" \t");
            if (first == std::string_view::npos) return std::nullopt;
            text = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
            uint64_t length = 0;
            const auto [end, status] =
                std::from_chars(text.data(), text.data() + text.size(), length);
            const bool digitsOnly =
                std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
            if (!digitsOnly || status != std::errc() || end != text.data() + text.size() ||
                (found && *found != length)) {
                return std::nullopt;
            }
            found = length;
        }
    }
    return found.value_or(0); // no header announces none
}

std::vector<std::string> requestHeaders(std::vector<std::string> lines, bool isPost) {
    const auto namesType = [](const std::string& line) {
        return toLower(line).starts_with("content-type:");
    };
    if (isPost && std::ranges::none_of(lines, namesType)) lines.push_back(kJsonContentType);
    lines.push_back(HttpTransfer::kAcceptEncoding);
    return lines;
}

} // namespace mrd
