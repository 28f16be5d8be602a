/*
 * Reads the gallery's JSON list into catalog entries, and provides the order and the short texts
 * to show them with. parseCatalog reads each scene through readEntry, which clips its texts and
 * fills in defaults, then drops those whose id isSceneId refuses and sorts the rest.
 */
#include "gallery/Catalog.h"

#include <algorithm>
#include <tuple>

#include "base/Text.h"
#include "gallery/SceneLink.h"
#include "splat/Json.h"

namespace quest {
namespace {

constexpr size_t kMaxNameBytes = 120;
constexpr size_t kMaxOwnerBytes = 60;
constexpr size_t kMaxDescriptionBytes = 300;

uint64_t readViews(const mrd::JsonValue* value) {
    const double views = std::max(mrd::jsonNumber(value).value_or(0), 0.0);
    // Converting a double beyond the integer's range is undefined, so such a count is held at the
    // maximum. A missing or negative one has become 0 above.
    return views < double(UINT64_MAX) ? uint64_t(views) : UINT64_MAX;
}

CatalogEntry readEntry(const mrd::JsonValue& scene) {
    const auto text = [&](std::string_view key) { return mrd::jsonString(scene.find(key)); };
    CatalogEntry entry{
        .id = text("id"),
        .name = clipText(text("name"), kMaxNameBytes),
        .ownerDisplayName = clipText(text("ownerDisplayName"), kMaxOwnerBytes),
        .description = clipText(text("description"), kMaxDescriptionBytes),
        .createdAt = text("createdAt"),
        .views = readViews(scene.find("views")),
        .featured = mrd::jsonBool(scene.find("featured")).value_or(false),
    };
    // Tested after clipping, so a name of nothing but blanks gets the title too.
    if (entry.name.empty()) entry.name = "Untitled scene";
    return entry;
}

} // namespace

bool parseCatalog(std::string_view json, std::vector<CatalogEntry>& entries, std::string* error) {
    mrd::JsonValue root;
    if (std::string why; !mrd::parseJson(json, root, &why)) {
        return mrd::fail(error, "the catalog didn't read: " + why);
    }
    const mrd::JsonValue* scenes = root.find("splats");
    if (!scenes || scenes->type != mrd::JsonValue::Array) {
        return mrd::fail(error, "the catalog has no scenes");
    }
    // Cleared only once the JSON and its list have passed, which keeps the old entries on failure.
    entries.clear();
    for (const mrd::JsonValue& scene : scenes->items) {
        CatalogEntry entry = readEntry(scene);
        if (mrd::isSceneId(entry.id)) entries.push_back(std::move(entry));
    }
    sortCatalog(entries, false);
    return true;
}

void sortCatalog(std::vector<CatalogEntry>& entries, bool newestFirst) {
    std::ranges::stable_sort(entries, [=](const CatalogEntry& a, const CatalogEntry& b) {
        if (newestFirst) return a.createdAt > b.createdAt;
        // Compared as tuples with the greater first: a featured scene with 5 views precedes an
        // unfeatured one with 5000, and the date decides only between equal views.
        return std::tie(a.featured, a.views, a.createdAt) >
               std::tie(b.featured, b.views, b.createdAt);
    });
}

CatalogEntry entryForScene(const std::vector<CatalogEntry>& catalog, const std::string& id,
                           const std::string& fallbackTitle) {
    const auto found = std::ranges::find(catalog.rbegin(), catalog.rend(), id, &CatalogEntry::id);
    if (found != catalog.rend()) return *found;
    return {.id = id, .name = fallbackTitle.empty() ? id : fallbackTitle};
}

std::string clipText(std::string_view text, size_t maxBytes) {
    std::string line(text);
    std::ranges::replace_if(
        line, [](char c) { return static_cast<unsigned char>(c) < ' '; }, ' ');
    // A line of blanks gives npos, and adding 1 wraps it to 0, so everything is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    return std::string(mrd::utf8Prefix(line, maxBytes));
}

std::string formatViews(uint64_t views) {
    if (views < 1000) return std::to_string(views) + (views == 1 ? " view" : " views");
    if (views < 10'000) return mrd::format("%.1fk views", double(views) / 1e3);
    if (views < 1'000'000) return mrd::format("%.0fk views", double(views) / 1e3);
    return mrd::format("%.1fM views", double(views) / 1e6);
}

} // namespace quest
