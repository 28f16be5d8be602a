#pragma once

#include <string>

namespace mrd::ui {
class Painter;
} // namespace mrd::ui

namespace quest {

/// Review mode: draws every menu page and card from sample data into `folder`, which is created,
/// as one PNG file each, and writes "report.txt" on how their texts fit. Files of the same names
/// are replaced. The outcome and every failure are logged.
void writeReview(mrd::ui::Painter& painter, const std::string& folder);

} // namespace quest
