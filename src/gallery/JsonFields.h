#pragma once

#include <limits>
#include <span>

#include "splat/Json.h"

// The gallery's documents are read leniently: a field that is absent (null here) or of another
// type has the empty value.
namespace mrd {

inline bool hasType(const JsonValue* value, JsonValue::Type type) {
    return value && value->type == type;
}

inline bool isTrue(const JsonValue* value) {
    return hasType(value, JsonValue::Bool) && value->boolValue;
}

inline double numberOrZero(const JsonValue* value) {
    return hasType(value, JsonValue::Number) ? value->numberValue : 0;
}

inline std::span<const JsonValue> itemsOf(const JsonValue* value) {
    if (!hasType(value, JsonValue::Array)) return {};
    return value->items;
}

inline std::span<const JsonMember> membersOf(const JsonValue* value) {
    if (!hasType(value, JsonValue::Object)) return {};
    return value->members;
}

/// `number` without its fraction, held within the range of an unsigned type.
template <class Unsigned>
Unsigned saturate(double number) {
    constexpr Unsigned kMax = std::numeric_limits<Unsigned>::max();
    if (!(number > 0)) return 0;
    return number >= double(kMax) ? kMax : Unsigned(number);
}

} // namespace mrd
