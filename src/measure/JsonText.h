#pragma once

#include <string>
#include <string_view>

#include "base/Text.h"

// The pieces that the reports are put together from. Reports have no white space.
namespace quest {

/// With as many digits as it takes to read back the same; null when not finite.
std::string formatNumber(double value);

/// With a fixed number of decimals; null when not finite.
std::string formatFixed(double value, int decimals);

inline const char* formatBool(bool value) {
    return value ? "true" : "false";
}

/// Appends an element to the inside of an array, after a comma unless it is the first.
void appendElement(std::string& elements, std::string_view json);

/// An object that grows a member at a time. Values are JSON text; keys need no escapes.
class JsonObject {
public:
    JsonObject& add(std::string_view key, std::string_view json);
    std::string text() const { return "{" + members_ + "}"; }

private:
    std::string members_;
};

} // namespace quest
