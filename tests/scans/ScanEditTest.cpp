/*
 * Runs renameScan and deleteScan on real files in a temporary folder. A rename changes the title
 * inside project.json by way of a .tmp file beside it. A delete first moves the scan aside and
 * then removes it, so a removal that stops halfway leaves nothing that listScans would show. On
 * failure both return false with a reason, and the tests check that the files are as they were.
 */
#include "scans/ScanEdit.h"

#include <gmock/gmock.h>

#include "base/Files.h"
#include "platform/Services.h"
#include "scans/ScanList.h"
#include "support/TempFolder.h"

namespace mrd::scan {
namespace {

using testing::ElementsAre;
using testing::StartsWith;

// Calls itself once per copy, so times must not be negative.
std::string repeated(const std::string& text, int times) {
    return times == 0 ? "" : text + repeated(text, times - 1);
}

TEST(ScanRetitle, ChangesTheOutermostTitleAndNoOtherByte) {
    // A missing title goes in right after the opening brace, with a comma only if members follow.
    // An existing value is replaced whole, whatever its type, and brackets within its strings
    // don't end it. A byte order mark, spacing and numbers such as 1.50 stay as written.
    const std::pair<const char*, const char*> cases[] = {
        {"{}", R"({"title":"Kitchen"})"},
        {"\xEF\xBB\xBF{ \n}", "\xEF\xBB\xBF{\"title\":\"Kitchen\" \n}"},
        {R"({"a":{"title":"x"}})", R"({"title":"Kitchen","a":{"title":"x"}})"},
        {"{\"a\":\"title\",\r\n \"title\" : \"O\\\"d\" }",
         "{\"a\":\"title\",\r\n \"title\" : \"Kitchen\" }"},
        {R"({"title":null,"b":1.50})", R"({"title":"Kitchen","b":1.50})"},
        {R"({"title": [1, {"]": "}"}]})", R"({"title": "Kitchen"})"},
    };
    const test::TempFolder root;
    for (const auto& [before, after] : cases) {
        root.write("s/project.json", before);
        EXPECT_TRUE(renameScan(root.path(), "s", " \tKitchen  ", nullptr)) << before;
        EXPECT_EQ(root.read("s/project.json"), after);
        // No .tmp file may be left behind.
        EXPECT_THAT(listFolder(root / "s"), ElementsAre("project.json"));
    }
    // The first title needs escaping in JSON. The second is the longest allowed: an emoji counts
    // as two characters, so 50 of them make 100, and one more letter is refused in the next test.
    for (const std::string& title : {std::string("a\"b\\c\td"), repeated("😀", 50)}) {
        ASSERT_TRUE(renameScan(root.path(), "s", title, nullptr));
        EXPECT_EQ(readScanInfo(root / "s", quest::openFolder).title, title);
    }
}

TEST(ScanRetitle, RefusesAndLeavesTheFileAsItWas) {
    // A title of blanks is empty once trimmed. In the last case the closing quote is escaped, so
    // the title has no end.
    const struct {
        std::string name, project, title, error;
    } cases[] = {
        {"s", "{}", "  ", "a title is 1 to 100 characters"},
        {"s", "{}", repeated("😀", 50) + "a", "a title is 1 to 100 characters"},
        {"t", "{}", "x", "t holds no scan"},
        {"s", R"([{"title":"x"}])", "x", "s's project.json isn't an object"},
        {"s", R"({"title":"x",)", "x", "s's project.json isn't an object"},
        {"s", R"({"title":"x\")", "x", "s's project.json has an unended title"},
    };
    const test::TempFolder root;
    std::string error;
    for (const auto& c : cases) {
        root.write("s/project.json", c.project);
        EXPECT_FALSE(renameScan(root.path(), c.name, c.title, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(root.read("s/project.json"), c.project);
    }

    root.write("s/project.json", "{}");
    // A folder that isn't empty now has the temporary file's name, so writing fails before
    // project.json is touched.
    root.write("s/project.json.tmp/in the way", "");
    EXPECT_FALSE(renameScan(root.path(), "s", "x", &error));
    EXPECT_THAT(error, StartsWith("can't write " + root / "s/project.json.tmp: "));
    EXPECT_EQ(root.read("s/project.json"), "{}");
}

TEST(ScanRetitle, DoesNotWriteThroughWhatAnInterruptedOneLeft) {
    const test::TempFolder root;
    root.write("s/project.json", "{}");
    // The leftover .tmp shares its data with "other". Opening it and writing would change both, so
    // it has to be replaced by a new file.
    std::filesystem::create_hard_link(toPath(root.write("other", "precious")),
                                      toPath(root / "s/project.json.tmp"));
    EXPECT_TRUE(renameScan(root.path(), "s", "x", nullptr));
    EXPECT_EQ(root.read("other"), "precious");
}

TEST(ScanEdit, NamesCannotChangeThePath) {
    const test::TempFolder folder;
    // There is a scan here as well, so ".." would lead to a real one. The refusal must come from
    // the name, not from a missing project.json.
    folder.write("project.json", "{}");
    folder.write("scans/s/project.json", "{}");
    for (const std::string name :
         {"", ".", "..", "../scans/s", "..\\scans\\s", "C:", "s.", "s ", "nul"}) {
        std::string error;
        EXPECT_FALSE(renameScan(folder / "scans", name, "x", &error));
        EXPECT_EQ(error, "not a scan name: " + name);
        EXPECT_FALSE(deleteScan(folder / "scans", name, quest::removeTree, &error));
        EXPECT_EQ(error, "not a scan name: " + name);
    }
}

TEST(ScanDelete, OneThatStopsIsNeverListedAndTheNextFinishesIt) {
    const test::TempFolder root;
    for (const char* file :
         {"a/project.json", "a/depth/1.f32", "b/project.json", "b/x/y/雪", "c/notes"}) {
        root.write(file, "{}");
    }
    // A read-only file must not stop the removal of b below.
    std::filesystem::permissions(toPath(root / "b/x/y/雪"), std::filesystem::perms::owner_read);
    // Stands in for a removal that fails before it has deleted anything.
    const auto stuck = [](const std::string&) { return std::make_error_code(std::errc::io_error); };
    std::string error;

    EXPECT_FALSE(deleteScan(root.path(), "c", quest::removeTree, &error));
    EXPECT_EQ(error, "c holds no scan");

    // The move aside works and the removal then fails, so a is gone from the list although its
    // files still exist.
    EXPECT_FALSE(deleteScan(root.path(), "a", stuck, &error));
    EXPECT_THAT(error, StartsWith("removing a stopped: "));
    EXPECT_THAT(listScans(root.path(), quest::openFolder),
                ElementsAre(testing::Field(&ScanInfo::name, "b")));

    // A new scan takes the old name while the remains of the first still occupy the place aside.
    // The move fails, and the new scan must stay intact.
    root.write("a/project.json", "again");
    EXPECT_FALSE(deleteScan(root.path(), "a", stuck, &error));
    EXPECT_THAT(error, StartsWith("can't move a aside: "));
    EXPECT_EQ(root.read("a/project.json"), "again");

    EXPECT_TRUE(deleteScan(root.path(), "b", quest::removeTree, &error)) << error;
    // Deleting b has also cleared what was left of the first a. The second a and the folder
    // without a scan remain.
    EXPECT_THAT(listFolder(root.path()), testing::UnorderedElementsAre("a", "c"));
}

} // namespace
} // namespace mrd::scan
