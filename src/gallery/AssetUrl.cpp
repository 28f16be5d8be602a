/*
 * Works out addresses of files that lie beside a known one, names to store them under, and access
 * tokens, and strips such tokens from messages. A whole path may sit in an address as one encoded
 * segment, so "%2F" separates folders just as a slash does.
 */
#include "gallery/AssetUrl.h"

#include <algorithm>

#include "base/Files.h"
#include "base/Text.h"
#include "gallery/SceneLink.h"

namespace mrd {
namespace {

constexpr std::string_view kTokenKey = "md_access=";
constexpr std::string_view kEncodedSlash = "%2F";
constexpr size_t npos = std::string_view::npos;

// `address`, which has no query, up to and including its last slash, plain or encoded.
std::string folderOf(std::string_view address) {
    // The slashes after the scheme don't count: the next name would become the host.
    const size_t slash = address.rfind('/');
    if (slash != npos && address.substr(0, slash + 1).ends_with("://")) {
        return std::string(address) + '/';
    }
    // Without a slash, npos + 1 wraps to 0 and nothing is kept.
    size_t cut = slash + 1;
    if (const size_t encoded = address.rfind(kEncodedSlash); encoded != npos) {
        cut = std::max(cut, encoded + kEncodedSlash.size());
    }
    return std::string(address.substr(0, cut));
}

} // namespace

std::string urlPathDecoded(std::string_view url) {
    return percentDecode(url.substr(0, url.find_first_of("?#")));
}

std::string resolveUrl(std::string_view base, std::string_view name) {
    if (name.starts_with("https://") || name.starts_with("http://")) return std::string(name);
    // The size stands in for a missing query, since substr(npos) would throw.
    const size_t query = std::min(base.find('?'), base.size());
    std::string url = folderOf(base.substr(0, query));
    for (const char c : name) {
        // Slashes in the name are encoded too, and the base's query is carried over: "o/a%2Fb?x=1"
        // with "c/d" gives "o/a%2Fc%2Fd?x=1".
        url += c == '/' ? kEncodedSlash : std::string_view(&c, 1);
    }
    return url += base.substr(query);
}

std::string safeFileName(std::string_view name) {
    // Decoding has to come before the cut at the last slash, so that encoded slashes count:
    // "a%2Fb" gives "b".
    std::string safe = urlPathDecoded(name);
    safe.erase(0, safe.rfind('/') + 1);
    std::erase_if(safe, [](char c) { return !isIdCharacter(c); });
    const std::string lower = toLower(safe);
    const bool isReserved = lower.starts_with('.') || lower == "meta.json" || lower == "scene.txt";
    // An empty result tells the caller that the name can't be used.
    return isPlainFileName(safe) && !isReserved ? safe : std::string();
}

std::optional<std::string> accessToken(std::string_view url) {
    const size_t key = url.find(kTokenKey);
    if (key == npos) return std::nullopt;
    const std::string_view value = url.substr(key + kTokenKey.size());
    // The value ends at the next parameter or at a fragment, and is then decoded.
    return urlPathDecoded(value.substr(0, value.find('&')));
}

std::string withoutTokens(std::string_view message) {
    std::string clean;
    // Word by word: a list of the words would be many times the size of a text of blanks.
    for (size_t start = 0; start <= message.size();) {
        // In the last word find() gives npos, and substr() cuts the huge length down to the rest.
        const std::string_view word = message.substr(start, message.find(' ', start) - start);
        start += word.size() + 1;
        const size_t query = word.find('?');
        // Cuts at the token's key or at the start of a query that holds a "=", whichever comes
        // first. "a?k=v:" becomes "a:", while the question mark of "Why?" stays.
        const size_t secret =
            std::min(word.find(kTokenKey), word.find('=', query) != npos ? query : npos);
        clean += word.substr(0, secret);
        if (secret != npos && (word.ends_with(':') || word.ends_with(','))) clean += word.back();
        clean += ' ';
    }
    // The loop runs at least once, even for an empty message, so there is a blank to remove.
    clean.pop_back();
    return clean;
}

} // namespace mrd
