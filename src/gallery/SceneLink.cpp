/*
 * Finds a scene id in text that is either a bare id or a link to the gallery. A link must name the
 * gallery's domain; then its query is searched, and after that its path. Each candidate is
 * percent-decoded and must pass isLinkedId, so one that doesn't is passed over and the search goes
 * on. Most helpers return views into the caller's text, which must stay alive meanwhile.
 */
#include "gallery/SceneLink.h"

#include <algorithm>

#include "base/BuildInfo.h"
#include "base/Text.h"

namespace mrd {
namespace {

constexpr size_t kMinLinkedIdBytes = 10;
constexpr size_t kMaxIdBytes = 250;
constexpr std::string_view kSchemeSeparator = "://";
constexpr size_t npos = std::string_view::npos;

bool isLinkedId(std::string_view id) {
    return id.size() >= kMinLinkedIdBytes && isSceneId(id);
}

std::string_view trimWhiteSpace(std::string_view text) {
    constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
    const size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == npos) return {};
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

std::string_view withoutScheme(std::string_view link) {
    const size_t separator = link.find(kSchemeSeparator);
    return separator == npos ? link : link.substr(separator + kSchemeSeparator.size());
}

// Lower-cased, without user information and port.
std::string hostOf(std::string_view authority) {
    // With no "@", rfind gives npos and adding 1 wraps to 0, so nothing is removed.
    // "user@host:443" gives "host".
    authority.remove_prefix(authority.rfind('@') + 1);
    return toLower(std::string(authority.substr(0, authority.find(':'))));
}

bool isOnGalleryDomain(const std::string& host) {
    // The dot keeps out a longer name that merely ends in the same letters.
    return host == kGalleryDomain || host.ends_with(std::string(".") + kGalleryDomain);
}

std::string idInQuery(std::string_view query) {
    const std::vector<std::string_view> parameters = split(query, '&');
    // Keys are the outer loop, so their order outranks the order in the link: of "id=" and a later
    // "sceneId=", both with usable ids, the latter wins.
    for (const std::string_view key : {"sceneId=", "scene=", "id="}) {
        for (const std::string_view parameter : parameters) {
            if (!parameter.starts_with(key)) continue;
            std::string value = percentDecode(parameter.substr(key.size()));
            if (isLinkedId(value)) return value;
        }
    }
    return {};
}

std::string idInPath(std::string_view path) {
    std::string previous;
    // Splitting comes before decoding, so an escaped "/" stays within its segment, which then
    // can't be an id.
    for (const std::string_view encoded : split(path, '/')) {
        std::string segment = percentDecode(encoded);
        const bool announced = previous == "share" || previous == "scene" || previous == "v2-html";
        if (announced && isLinkedId(segment)) return segment;
        // Empty segments don't count, so "/scene//" still announces what follows. In
        // "/scene/v2-html/abcdefghij", "v2-html" is too short for an id and becomes the announcing
        // word itself.
        if (!segment.empty()) previous = std::move(segment);
    }
    return {};
}

} // namespace

bool isIdCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

bool isSceneId(std::string_view id) {
    return !id.empty() && id.size() <= kMaxIdBytes && id != "." && id != ".." &&
           std::ranges::all_of(id, isIdCharacter);
}

std::string parseSceneLink(std::string_view text) {
    text = trimWhiteSpace(text);
    // A link may lack its scheme if it starts with the gallery's host. Other text without "://"
    // must be an id as a whole.
    const bool isLink =
        text.find(kSchemeSeparator) != npos ||
        toLower(std::string(text)).starts_with(hostOf(withoutScheme(kGalleryOrigin)));
    if (!isLink) return isLinkedId(text) ? std::string(text) : std::string();

    const std::string_view link = withoutScheme(text);
    const size_t hostEnd = link.find_first_of("/?#");
    // A host with nothing after it has no place for an id.
    if (hostEnd == npos || !isOnGalleryDomain(hostOf(link.substr(0, hostEnd)))) return {};

    // The query of a page that routes by fragment ("#/view?id=…") counts as well.
    const std::string_view rest = link.substr(hostEnd);
    if (const size_t mark = rest.find('?'); mark != npos) {
        const std::string_view query = rest.substr(mark + 1);
        // For "/#/view?id=abcdefghij" the "?" is found behind the "#", and the id comes from
        // there. A query without a usable id falls through to the path.
        if (std::string id = idInQuery(query.substr(0, query.find('#'))); !id.empty()) return id;
    }
    return idInPath(rest.substr(0, rest.find_first_of("?#")));
}

std::string percentDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must be inside the text, so a trailing "%4" is copied as it is. Decoding is
        // a single pass: "%252D" becomes "%2D", not "-".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexDigit(text[i + 1]), low = hexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded += char(high << 4 | low);
                i += 2;
                continue;
            }
        }
        decoded += text[i];
    }
    return decoded;
}

} // namespace mrd
