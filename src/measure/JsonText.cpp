/*
 * Builds JSON text by plain appending, with commas placed by appendElement for arrays and objects
 * alike.
 */
#include "measure/JsonText.h"

#include <cmath>

namespace quest {

std::string formatNumber(double value) {
    return std::isfinite(value) ? mrd::format("%.17g", value) : "null";
}

std::string formatFixed(double value, int decimals) {
    return std::isfinite(value) ? mrd::format("%.*f", decimals, value) : "null";
}

void appendElement(std::string& elements, std::string_view json) {
    if (!elements.empty()) elements += ',';
    elements += json;
}

JsonObject& JsonObject::add(std::string_view key, std::string_view json) {
    // Adds the comma if needed and the key's opening quote; the closing quote follows below.
    appendElement(members_, "\"");
    members_.append(key).append("\":").append(json);
    return *this;
}

} // namespace quest
