#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quest {

/// One public scene of the gallery, with texts clipped to what a card can show.
struct CatalogEntry {
    std::string id;
    std::string name;
    std::string ownerDisplayName;
    std::string description;
    std::string createdAt; ///< as the gallery sends it; only ever compared
    uint64_t views = 0;
    bool featured = false;
};

/// Reads the gallery's list into its default order, skipping entries without a usable id. A
/// failure leaves `entries` as it was.
bool parseCatalog(std::string_view json, std::vector<CatalogEntry>& entries,
                  std::string* error = nullptr);

/// Featured scenes first, then the most viewed, then the newest; or by age alone. Stable.
void sortCatalog(std::vector<CatalogEntry>& entries, bool newestFirst);

/// The catalog's last entry with that id, else an entry named `fallbackTitle`, or after the id when
/// that is empty.
CatalogEntry entryForScene(const std::vector<CatalogEntry>& catalog, const std::string& id,
                           const std::string& fallbackTitle);

/// One line of at most `maxBytes`: control characters become blanks, trailing blanks go, and no
/// character is split.
std::string clipText(std::string_view text, size_t maxBytes);

/// "1 view", "999 views", "1.5k views", "25k views", "1.5M views".
std::string formatViews(uint64_t views);

} // namespace quest
