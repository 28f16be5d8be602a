#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/FileTree.h"
#include "base/Files.h"
#include "platform/Services.h"

namespace quest::test {

/// What the platform's walk meets below `root`: each entry's path from there, and its kind.
inline std::vector<std::pair<std::string, mrd::EntryKind>> listTree(const std::string& root) {
    std::vector<std::pair<std::string, mrd::EntryKind>> met;
    const std::error_code error = mrd::walkTree(
        mrd::toPath(root), openFolder, [&](const std::filesystem::path& path, mrd::EntryKind kind) {
            met.emplace_back(mrd::pathText(path.lexically_relative(mrd::toPath(root))), kind);
            return std::error_code();
        });
    EXPECT_FALSE(error) << error.message();
    return met;
}

} // namespace quest::test
