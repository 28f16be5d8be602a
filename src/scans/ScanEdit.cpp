/*
 * Retitles and deletes scan folders under a root. Both operations check the name before building a
 * path from it, and give up when the folder has no readable project.json. A retitle edits the text
 * in memory and replaces the file as its last step, so a failure before that leaves the file
 * alone. A delete clears the remains of earlier ones, renames the folder to a hidden name and
 * removes it there. Failures return false with a message in `error`.
 */
#include "scans/ScanEdit.h"

#include "base/Files.h"
#include "base/Text.h"
#include "scans/JsonScanner.h"
#include "scans/ScanFiles.h"
#include "splat/Json.h"

namespace mrd::scan {
namespace {

namespace fs = std::filesystem;

constexpr size_t npos = std::string::npos;
constexpr size_t kMaxTitleUnits = 100;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char kDeletingPrefix[] = ".deleting-";

bool checkName(const std::string& name, std::string* error) {
    // Refusing a leading dot also keeps callers away from the folders that carry kDeletingPrefix.
    return (isPlainFileName(name) && !name.starts_with('.')) ||
           fail(error, "not a scan name: " + name);
}

size_t utf16Length(std::string_view text) {
    size_t units = 0;
    for (const char c : text) {
        // UTF-8 lead bytes from 0xF0 on start four-byte characters, which take two UTF-16 units.
        // An emoji thus counts 2 + 0 + 0 + 0, and a two-byte "é" counts 1 + 0.
        const bool startsPair = static_cast<unsigned char>(c) >= 0xF0;
        units += startsPair ? 2 : !isUtf8Continuation(c);
    }
    return units;
}

bool isJsonObject(std::string_view text) {
    // The view is shortened, not the caller's text, so the mark survives an edit.
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    JsonValue value;
    return parseJson(text, value) && value.type == JsonValue::Object;
}

bool writeProject(const std::string& path, const std::string& text, std::string* error) {
    // What is left under the temporary name could be a link to any other file.
    std::error_code ignored;
    fs::remove(toPath(path + kTemporarySuffix), ignored);

    ReplaceFailure failure;
    if (replaceFile(path, text, &failure)) return true;
    if (failure.step == ReplaceFailure::Write)
        return fail(error, "writing " + failure.temporary + " failed");
    const char* verb = failure.step == ReplaceFailure::Create ? "can't write " : "can't rename ";
    return fail(error, verb + failure.temporary + ": " + failure.reason);
}

void removeLeftovers(const std::string& root, const TreeRemover& removeTree) {
    for (const std::string& name : listFolder(root)) {
        // The result is dropped: a leftover that can't be removed doesn't stop the delete at hand.
        if (name.starts_with(kDeletingPrefix)) removeTree(root + "/" + name);
    }
}

} // namespace

std::string normalizeTitle(std::string_view title) {
    // Without the cast, bytes of non-ASCII characters would be negative where char is signed, and
    // would be trimmed as blanks.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!title.empty() && blank(title.front())) {
        title.remove_prefix(1);
    }
    while (!title.empty() && blank(title.back())) {
        title.remove_suffix(1);
    }
    const size_t units = utf16Length(title);
    // A title that is too long is refused, not cut; the length counts after trimming.
    return units >= 1 && units <= kMaxTitleUnits ? std::string(title) : "";
}

bool setProjectTitle(std::string& project, std::string_view title, std::string* error) {
    const size_t value = findTopLevelJsonValue(project, "title");
    // Tested ahead of the parse, so that this damage gets its own message.
    if (value != npos && project[value] == '"' && findJsonStringEnd(project, value) == npos) {
        return fail(error, "has an unended title");
    }
    // Must come before any edit: findJsonValueEnd expects well-formed text, and the insertion
    // below relies on a brace with something after it.
    if (!isJsonObject(project)) return fail(error, "isn't an object");

    const std::string quoted = quest::jsonQuote(title);
    if (value != npos) {
        // In {"title": "Den","created":5} the value spans 10 to 15, so five bytes are replaced. A
        // value that is no string, such as null, is replaced likewise.
        project.replace(value, findJsonValueEnd(project, value) - value, quoted);
        return true;
    }
    const size_t inside = project.find('{') + 1;
    // An empty object must get no comma: {} becomes {"title":"Den"}, while {"created":5} becomes
    // {"title":"Den","created":5}.
    const bool alone = project[skipJsonBlanks(project, inside)] == '}';
    project.insert(inside, "\"title\":" + quoted + (alone ? "" : ","));
    return true;
}

bool renameScan(const std::string& root, const std::string& name, std::string_view title,
                std::string* error) {
    if (!checkName(name, error)) return false;
    const std::string normalized = normalizeTitle(title);
    if (normalized.empty()) return fail(error, "a title is 1 to 100 characters");

    const std::string path = root + "/" + name + "/" + kProjectFile;
    std::string project;
    if (!readFile(path, project)) return fail(error, name + " holds no scan");
    if (std::string problem; !setProjectTitle(project, normalized, &problem)) {
        return fail(error, name + "'s project.json " + problem);
    }
    return writeProject(path, project, error);
}

bool deleteScan(const std::string& root, const std::string& name, const TreeRemover& removeTree,
                std::string* error) {
    if (!checkName(name, error)) return false;
    const std::string folder = root + "/" + name;
    if (!fileSize(folder + "/" + kProjectFile)) return fail(error, name + " holds no scan");
    // Has to precede the rename: if an earlier delete of the same name stopped halfway, its
    // remains still occupy the hidden name.
    removeLeftovers(root, removeTree);

    const std::string hidden = root + "/" + kDeletingPrefix + name;
    std::error_code failure;
    fs::rename(toPath(folder), toPath(hidden), failure);
    if (failure) return fail(error, "can't move " + name + " aside: " + failure.message());
    // If this fails, the result is false although the scan has already left its old name; what
    // remains is retried by removeLeftovers.
    failure = removeTree(hidden);
    return !failure || fail(error, "removing " + name + " stopped: " + failure.message());
}

} // namespace mrd::scan
