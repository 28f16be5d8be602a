#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>

#include "content/DocumentValues.h"
#include "content/SceneDescription.h"

// Readers of a document's hotspots, portals and sounds. None fails: what an entry doesn't give
// keeps its default.
namespace mrd {

/// What a hotspot's teleport action may lead to.
struct Destinations {
    size_t stopCount = 0;
    std::unordered_set<std::string> viewIds;
};

Hotspot parseHotspot(Fields item, const Destinations& destinations);
Portal parsePortal(Fields item);
AudioEmitter parseAudioEmitter(Fields item);

/// `data` is that of a stop's audio interaction.
WaypointAudio parseWaypointAudio(Fields data);

} // namespace mrd
