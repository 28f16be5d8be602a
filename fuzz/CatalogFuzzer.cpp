/*
 * Feeds arbitrary text to the catalog parser, sorts what it gives and checks each entry. A refused
 * catalog must leave no entries and an error, so the sort and the loop then run on an empty list.
 */
#include "Fuzzer.h"
#include "gallery/Catalog.h"
#include "gallery/SceneLink.h"

namespace mrd::fuzz {

std::vector<std::string> seeds() {
    return {R"({"splats":[{"id":"a-1","name":"Zo\u00eb\n","views":12.5,"featured":true},
                          {"id":"..","ownerDisplayName":"o","description":"d","views":1e19},
                          {"id":"b_2.x","createdAt":"2025-05-01T00:00:00Z","views":-1}]})"};
}

void run(std::string_view input) {
    std::vector<quest::CatalogEntry> entries;
    std::string error;
    if (!quest::parseCatalog(input, entries, &error)) assert(entries.empty() && !error.empty());
    quest::sortCatalog(entries, true);
    for (const quest::CatalogEntry& entry : entries) {
        assert(isSceneId(entry.id));
        assert(!entry.name.empty() && entry.name.size() <= 120);
        assert(entry.name.find('\n') == std::string::npos);
        // This matches the singular as well as "views".
        assert(quest::formatViews(entry.views).find("view") != std::string::npos);
    }
}

} // namespace mrd::fuzz
