#pragma once

#include <string>

#include "splat/Image.h"

// Every value of a SOG comes from the exact bytes of its pictures. The self-test proves the
// machine's own codec against reference planes of raw RGBA.
namespace mrd {

/// Checks each texture that the folder's "fixture.json" lists, from its "scene.sog". Appends a
/// line for each to `report`, unless that is null. True when all are identical.
bool runSogFixtureCheck(const ImageDecoder& decoder, const std::string& fixtureFolder,
                        std::string* report);

} // namespace mrd

namespace quest {

/// Checks the fixtures "sog-v2" and "sog-v3" in `folder`, logs the outcome and writes it to
/// "report.txt" there. Does nothing when neither is present.
void runWebpSelfTest(const mrd::ImageDecoder& decoder, const std::string& folder);

} // namespace quest
