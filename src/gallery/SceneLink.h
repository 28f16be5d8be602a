#pragma once

#include <string>
#include <string_view>

namespace mrd {

/// An ASCII letter or digit, "-", "." or "_": what scene ids and downloaded files' names are made
/// of, since none of these needs escaping in a URL or a path.
bool isIdCharacter(char c);

/// True when `id` can stand as the last segment of a gallery URL: 1 to 250 id characters, and
/// neither "." nor "..".
bool isSceneId(std::string_view id);

/// The scene id that `text` is, or that it links to on the gallery's domain; empty when there is
/// none. Ids of fewer than 10 bytes aren't recognised here: they could be any word.
std::string parseSceneLink(std::string_view text);

/// Turns each "%" with two hexadecimal digits into that byte. Everything else stays, "+" too.
std::string percentDecode(std::string_view text);

} // namespace mrd
