/*
 * Turns a CachedScene into "key=value" lines and reads it back. formatSceneTxt writes a line per
 * value, and parseSceneTxt cuts the text into lines and hands each to readLine, which picks a
 * reader by key. Words takes a value apart at blanks, and readNumbers takes apart the colon-joined
 * numbers in a word. File and leaf lines append to their lists, so their order in the text is
 * their order in the scene. The writer and the readers must change together.
 */
#include "gallery/CachedScene.h"

#include <algorithm>
#include <charconv>
#include <span>

#include "base/Files.h"
#include "base/Text.h"

namespace mrd {
namespace {

constexpr char kFileName[] = "/scene.txt";
constexpr std::string_view kChunksFolder = "chunks/";
// Indexed by the value of SceneKind, in both directions, so the order here must follow the enum.
constexpr std::string_view kKindNames[] = {"", "sog", "lod", "ply", "splat"};

// A line break within a text would end its line, and the rest would be read as a line of its own:
// a title "a\nkind=ply" would change the kind.
std::string oneLine(std::string text) {
    std::ranges::replace(text, '\r', ' ');
    std::ranges::replace(text, '\n', ' ');
    return text;
}

// Nine significant digits are enough to bring any finite float back exactly.
std::string formatFloats(std::span<const float> numbers) {
    std::string text;
    for (const float number : numbers) {
        text += format(text.empty() ? "%.9g" : " %.9g", double(number));
    }
    return text;
}

std::string formatPoint(Vec3 point) {
    return formatFloats({{point.x, point.y, point.z}});
}

/// Takes a value apart at blanks and tabs.
class Words {
public:
    explicit Words(std::string_view text) : rest_(text) {}

    /// Empty at the end.
    std::string_view next() {
        constexpr std::string_view kBlanks = " \t";
        // With only blanks left the search gives npos, which the minimum turns into the whole
        // rest; next() then returns an empty word.
        rest_.remove_prefix(std::min(rest_.find_first_not_of(kBlanks), rest_.size()));
        const std::string_view word = rest_.substr(0, rest_.find_first_of(kBlanks));
        rest_.remove_prefix(word.size());
        return word;
    }

    // A word that doesn't read leaves `number` as it was.
    bool read(float& number) {
        const std::string_view word = next();
        return std::from_chars(word.data(), word.data() + word.size(), number).ec == std::errc();
    }

    bool read(Vec3& point) { return read(point.x) && read(point.y) && read(point.z); }

private:
    std::string_view rest_;
};

// Reads "1:2:…" from the start of a word.
bool readNumbers(std::string_view word, std::span<uint32_t> numbers) {
    const char* at = word.data();
    const char* const end = at + word.size();
    for (uint32_t& number : numbers) {
        // Each number but the first needs a colon before it. "3:40:7" fills three numbers with 3,
        // 40 and 7, while "3:40" fails here at its end. What follows the last number isn't looked
        // at, and chunkIndexOfPath relies on that.
        if (&number != numbers.data() && (at == end || *at++ != ':')) return false;
        const std::from_chars_result result = std::from_chars(at, end, number);
        if (result.ec != std::errc()) return false;
        at = result.ptr;
    }
    return true;
}

// An unknown name becomes None, which parseSceneTxt refuses at the end.
SceneKind readKind(std::string_view name) {
    const auto found = std::ranges::find(kKindNames, name);
    return found == std::end(kKindNames) ? SceneKind::None : SceneKind(found - kKindNames);
}

// The path is the first word, so it must hold no blank. Words that aren't a pair of numbers are
// passed over.
bool readFileLine(Words words, CachedFile& file) {
    file.path = words.next();
    for (std::string_view word; !(word = words.next()).empty();) {
        if (uint32_t n[2]; readNumbers(word, n)) file.ranges.push_back({n[0], n[1]});
    }
    // Any ".." is refused, even inside a name such as "a..b".
    return !file.path.empty() && file.path[0] != '/' && file.path.find("..") == std::string::npos;
}

bool readLeafLine(Words words, LodLeaf& leaf) {
    if (!words.read(leaf.min) || !words.read(leaf.max)) return false;
    for (std::string_view word; !(word = words.next()).empty();) {
        uint32_t n[3];
        if (!readNumbers(word, n)) return false;
        // A count of 0 stands for a level that isn't there: "2:100:0" gives file 2, offset 100,
        // not present. formatSceneTxt writes the 0.
        leaf.levels.push_back({.file = n[0], .offset = n[1], .count = n[2], .present = n[2] > 0});
    }
    return true;
}

// Unknown keys are passed over; only a bad file or leaf line fails.
bool readLine(std::string_view key, std::string_view value, CachedScene& out, std::string* error) {
    Words words(value);
    if (key == "kind") {
        out.kind = readKind(value);
    } else if (key == "title") {
        out.title = value;
    } else if (key == "detail") {
        out.detail = value;
    } else if (key == "model") {
        for (float& element : out.model.m) {
            words.read(element);
        }
    } else if (key == "start") {
        words.read(out.start.emplace());
    } else if (key == "file") {
        // The entry is appended before it is read, so a failure leaves a half-read one in `out`.
        return readFileLine(words, out.files.emplace_back()) ||
               fail(error, "bad file in scene.txt");
    } else if (key == "leaf") {
        return readLeafLine(words, out.leaves.emplace_back()) ||
               fail(error, "bad leaf in scene.txt");
    }
    return true;
}

} // namespace

std::string_view sceneKindName(SceneKind kind) {
    return kKindNames[size_t(kind)];
}

std::string chunkFolder(uint32_t index) {
    return std::string(kChunksFolder) + std::to_string(index);
}

// Takes the number right after the folder's name: "chunks/12/a" gives 12.
std::optional<uint32_t> chunkIndexOfPath(std::string_view path) {
    uint32_t index[1];
    if (!path.starts_with(kChunksFolder) ||
        !readNumbers(path.substr(kChunksFolder.size()), index)) {
        return std::nullopt;
    }
    return index[0];
}

std::string formatSceneTxt(const CachedScene& scene) {
    std::string text = "kind=" + std::string(sceneKindName(scene.kind)) + '\n';
    text += "title=" + oneLine(scene.title) + '\n';
    text += "model=" + formatFloats(scene.model.m) + '\n';
    // An absent start or an empty detail gets no line, and so keeps its default when read back.
    if (scene.start) text += "start=" + formatPoint(*scene.start) + '\n';
    if (!scene.detail.empty()) text += "detail=" + oneLine(scene.detail) + '\n';
    for (const CachedFile& file : scene.files) {
        text += "file=" + file.path;
        for (const SplatRange& range : file.ranges) {
            text += format(" %u:%u", range.offset, range.count);
        }
        text += '\n';
    }
    for (const LodLeaf& leaf : scene.leaves) {
        text += "leaf=" + formatPoint(leaf.min) + ' ' + formatPoint(leaf.max);
        for (const LodLevel& level : leaf.levels) {
            text += format(" %u:%u:%u", level.file, level.offset, level.present ? level.count : 0);
        }
        text += '\n';
    }
    return text;
}

std::string sceneTxtPath(const std::string& folder) {
    return folder + kFileName;
}

bool parseSceneTxt(std::string_view text, CachedScene& out, std::string* error) {
    out = {};
    for (const std::string_view line : split(text, '\n')) {
        // Only the first equals sign separates, so "title=a=b" gives the title "a=b".
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        if (!readLine(line.substr(0, equals), line.substr(equals + 1), out, error)) return false;
    }
    if (out.kind == SceneKind::None) return fail(error, "scene.txt names no scene");
    return !out.files.empty() || fail(error, "scene.txt names no files");
}

bool readSceneTxt(const std::string& folder, CachedScene& out, std::string* error) {
    std::string text;
    if (!readFile(sceneTxtPath(folder), text)) return fail(error, "no scene.txt in " + folder);
    return parseSceneTxt(text, out, error);
}

} // namespace mrd
