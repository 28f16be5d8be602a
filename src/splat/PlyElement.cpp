/*
 * Finds a PLY element's columns by name and charges its rows against a byte budget.
 */
#include "splat/PlyElement.h"

#include "base/Text.h"

namespace mrd {

const PlyProperty* PlyElement::find(std::string_view propertyName) const {
    for (const PlyProperty& property : properties) {
        if (property.name == propertyName) return &property;
    }
    return nullptr;
}

bool PlyElement::claimBytes(uint64_t& available) const {
    // Dividing avoids overflow in the product: with 100 bytes left, 8 rows of 12 fit.
    if (rowSize > 0 && count > available / rowSize) return false;
    available -= count * rowSize;
    return true;
}

bool failInsideRows(std::string* error, const std::string& name) {
    return fail(error, "the PLY ends inside its " + name + " rows");
}

} // namespace mrd
