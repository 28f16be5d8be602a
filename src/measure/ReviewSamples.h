#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gallery/Catalog.h"
#include "scans/ScanInfo.h"
#include "ui/CaptureStatus.h"
#include "ui/MenuState.h"

// Invented data, so that review mode draws the same, fairly full pages on every machine. What is
// returned by reference lives until the program ends: menu states may point at it.
namespace quest {

/// The name under which the painter holds makeSamplePicture's picture during a review.
inline constexpr char kSamplePictureName[] = "sample:scene";

/// Six scans, newest first. The third has neither depth nor a thumbnail.
const std::vector<mrd::scan::ScanInfo>& sampleScans();

/// The same with titles on the first three, two of which are equal.
const std::vector<mrd::scan::ScanInfo>& renamedSampleScans();

const std::vector<mrd::scan::ScanInfo>& emptySampleScans();
const std::map<std::string, std::string>& sampleThumbnails();

/// Two pages of rows, the first of which is the scene shown.
const std::vector<PortalRow>& samplePortals();
const std::vector<PortalRow>& twoSamplePortals();

const CatalogEntry& sampleCatalogEntry();

/// `screen` with the sample scans listed.
MenuState makeLibraryMenuState(Screen screen);
MenuState makeHomeMenuState();
MenuState makeSendMenuState(SendStep step);

CaptureStatus makeSampleCaptureStatus(CaptureState state);

/// A scan just begun; one `started`, with nothing seen behind the user; or one `complete` as well.
CoverageGrid makeSampleCoverage(bool started, bool complete);

/// A dusk sky over water, as opaque RGBA8. A negative side counts as 0.
std::vector<uint8_t> makeSamplePicture(int width, int height);

} // namespace quest
