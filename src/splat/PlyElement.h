#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "splat/Bytes.h"

namespace mrd {

enum class PlyType : uint32_t {
    Int8 = 0,
    UInt8 = 1,
    Int16 = 2,
    UInt16 = 3,
    Int32 = 4,
    UInt32 = 5,
    Float32 = 6,
    Float64 = 7,
};

struct PlyProperty {
    std::string name;
    PlyType type = PlyType::Float32;
    uint32_t offset = 0; ///< in the row, which has no padding
};

/// A table of `count` rows, as a PLY header declares it.
struct PlyElement {
    std::string name;
    uint64_t count = 0;
    uint32_t rowSize = 0;
    std::vector<PlyProperty> properties;

    /// The first property of that name, or null.
    const PlyProperty* find(std::string_view propertyName) const;

    /// Takes the size of all rows off `available`; false, whatever the count, when they don't fit.
    bool claimBytes(uint64_t& available) const;
};

/// Integers keep their value: they are not normalised.
inline float plyValueAsFloat(const uint8_t* row, const PlyProperty& property) {
    const uint8_t* value = row + property.offset;
    if (property.type == PlyType::Float32) [[likely]] {
        return loadLittle<float>(value);
    }
    switch (property.type) {
        case PlyType::Int8: return loadLittle<int8_t>(value);
        case PlyType::UInt8: return loadLittle<uint8_t>(value);
        case PlyType::Int16: return loadLittle<int16_t>(value);
        case PlyType::UInt16: return loadLittle<uint16_t>(value);
        case PlyType::Int32: return float(loadLittle<int32_t>(value));
        case PlyType::UInt32: return float(loadLittle<uint32_t>(value));
        default: return float(loadLittle<double>(value));
    }
}

/// Fails with the text for data that ends inside the rows called `name`.
bool failInsideRows(std::string* error, const std::string& name);

} // namespace mrd
