#pragma once

#include <optional>
#include <string>
#include <string_view>

// The addresses of a scene's files. They come from the gallery's documents and may carry an access
// token, which must reach neither another host than the document names nor the log.
namespace mrd {

/// What precedes the query and the fragment, percent-decoded.
std::string urlPathDecoded(std::string_view url);

/// The address of a file that the file at `base` names. The gallery's store keeps an object's whole
/// path in one segment, so slashes in `name` become "%2F"; the base's query is carried over.
std::string resolveUrl(std::string_view base, std::string_view name);

/// The name under which a chunk's texture is kept on disk; empty when it has no safe one.
std::string safeFileName(std::string_view name);

/// The decoded value of "md_access".
std::optional<std::string> accessToken(std::string_view url);

/// A message without the queries and access tokens of any address that it quotes.
std::string withoutTokens(std::string_view message);

} // namespace mrd
