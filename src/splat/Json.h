#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mrd {

struct JsonMember;

/// A JSON tree. Only the field that belongs to `type` means anything.
struct JsonValue {
    enum Type : uint32_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    Type type = Null;
    bool boolValue = false;
    double numberValue = 0;
    std::string stringValue;
    std::vector<JsonValue> items;
    std::vector<JsonMember> members; ///< in the text's order, duplicates included

    /// The first member of that name; null when there is none or this is no object.
    const JsonValue* find(std::string_view key) const;
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

/// Reads a text that is exactly one JSON value: strict about structure, lenient about the form of
/// numbers (which may come out infinite). The error starts with "JSON: ".
bool parseJson(std::string_view text, JsonValue& out, std::string* error = nullptr);

/// The text of a string; empty for null and for any other value.
std::string jsonString(const JsonValue* value);

} // namespace mrd
