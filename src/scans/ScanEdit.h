#pragma once

#include <string>
#include <string_view>

// The only two changes ever made to a scan. A scan can't be recorded again, so wherever either
// stops, it leaves the old state or the new one, and touches nothing outside the scan.
#include "base/Files.h"

namespace mrd::scan {

/// The title without blanks and control characters around it; empty unless that leaves 1 to 100
/// UTF-16 code units, the headset's measure.
std::string normalizeTitle(std::string_view title);

/// Sets the outermost "title" in the text of a "project.json" and keeps every other byte. The error
/// is a phrase about the text, such as "isn't an object".
bool setProjectTitle(std::string& project, std::string_view title, std::string* error);

bool renameScan(const std::string& root, const std::string& name, std::string_view title,
                std::string* error);

/// The scan first moves to a hidden name, so one that is half removed is never listed; the next
/// delete finishes it off.
bool deleteScan(const std::string& root, const std::string& name, const TreeRemover& removeTree,
                std::string* error);

} // namespace mrd::scan
