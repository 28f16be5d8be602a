/*
 * Reads the tree of nodes into runs of splats, with two degrees of strictness. collectLodLevels
 * adds up each level over the nodes and passes over what it can't read, while collectLodLeaves
 * lists the nodes that have levels and gives nothing at all if one node is malformed. Both walks
 * recurse through "children" and read an entry with readLevel.
 */
#include "gallery/LodMeta.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>

#include "gallery/Placement.h"

namespace mrd {
namespace {

// The root is at depth 0, so 65 tiers of nodes are read. The bound keeps a deeply nested document
// from using up the stack.
constexpr int kMaxDepth = 64;

std::span<const JsonMember> levelsOf(const JsonValue& node) {
    const JsonValue* lods = node.find("lods");
    if (!lods || lods->type != JsonValue::Object) return {};
    return lods->members;
}

int32_t levelNumber(const JsonMember& level) {
    // Held within 32 bits, since a plain cast would turn the key "4294967296" into 0, the finest
    // level.
    const long long number = std::strtoll(level.key.c_str(), nullptr, 10);
    return int32_t(std::clamp<long long>(number, INT32_MIN, INT32_MAX));
}

// One out of range becomes an index past the end of anything.
std::optional<uint32_t> readIndex(const JsonValue* value) {
    if (!value || value->type != JsonValue::Number) return std::nullopt;
    return uint32_t(jsonInteger(value, 0, UINT32_MAX).value_or(UINT32_MAX));
}

std::optional<LodLevel> readLevel(const JsonValue& level) {
    const std::optional<uint32_t> file = readIndex(level.find("file"));
    if (!file) return std::nullopt;
    return LodLevel{.file = *file,
                    .offset = readIndex(level.find("offset")).value_or(0),
                    .count = uint32_t(jsonInteger(level.find("count"), 0, UINT32_MAX).value_or(0)),
                    .present = true};
}

void addLevels(const JsonValue& node, int depth, std::map<int32_t, WholeLevel>& levels) {
    if (depth > kMaxDepth) return;
    for (const JsonMember& member : levelsOf(node)) {
        const std::optional<LodLevel> level = readLevel(member.value);
        if (!level) continue;
        // Two nodes with 100 splats each at level 1 in file 3 give a count of 200 and two ranges
        // under 3.
        WholeLevel& whole = levels[levelNumber(member)];
        whole.count += level->count;
        whole.ranges[level->file].push_back({level->offset, level->count});
    }
    for (const JsonValue& child : jsonItems(node.find("children"))) {
        addLevels(child, depth + 1, levels);
    }
}

std::optional<LodLeaf> readLeaf(const JsonValue& node) {
    const std::optional<Vec3> min = readPlacementVec3(jsonMember(node.find("bound"), "min"));
    const std::optional<Vec3> max = readPlacementVec3(jsonMember(node.find("bound"), "max"));
    if (!min || !max) return std::nullopt;
    LodLeaf leaf{.min = *min, .max = *max};
    for (const JsonMember& member : levelsOf(node)) {
        const std::optional<LodLevel> level = readLevel(member.value);
        const int32_t number = levelNumber(member);
        // Checked before the resize, where a negative number would become a huge size.
        if (!level || number < 0 || number > kMaxLodLevel) return std::nullopt;
        // Keys may come in any order and the vector never shrinks: "2" and then "0" leave three
        // entries, with 1 as LodLevel's default.
        leaf.levels.resize(std::max(leaf.levels.size(), size_t(number) + 1));
        leaf.levels[number] = *level;
    }
    return leaf;
}

bool addLeaves(const JsonValue& node, int depth, bool belowLeaf, std::vector<LodLeaf>& leaves) {
    if (depth > kMaxDepth || node.type != JsonValue::Object) return false;
    const bool isLeaf = !levelsOf(node).empty();
    if (isLeaf) {
        std::optional<LodLeaf> leaf = readLeaf(node);
        if (belowLeaf || !leaf) return false;
        leaves.push_back(std::move(*leaf));
    }
    return std::ranges::all_of(jsonItems(node.find("children")), [&](const JsonValue& child) {
        return addLeaves(child, depth + 1, belowLeaf || isLeaf, leaves);
    });
}

} // namespace

std::map<int32_t, WholeLevel> collectLodLevels(const JsonValue& tree) {
    std::map<int32_t, WholeLevel> levels;
    addLevels(tree, 0, levels);
    return levels;
}

std::vector<LodLeaf> collectLodLeaves(const JsonValue& tree) {
    std::vector<LodLeaf> leaves;
    // The walk stops at the first bad node, with the leaves before it already added. They are
    // dropped, so that a part isn't taken for the whole tree.
    if (!addLeaves(tree, 0, false, leaves)) leaves.clear();
    return leaves;
}

} // namespace mrd
