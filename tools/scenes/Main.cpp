// make-scene: writes the scenes that the tests, the benchmarks and the demonstration use.

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Files.h"
#include "base/Job.h"
#include "scenes/GardenScene.h"
#include "scenes/SeededScene.h"
#include "scenes/Writers.h"

namespace mrd::scenes {
namespace {

struct Request {
    std::string output;
    SceneOptions options;
    SogVersion sogVersion = SogVersion::V3;
};

// The scene's maker is a template argument, so each instance is a plain function whose address
// fits in the constexpr table below.
template <SplatSet (*make)(const SceneOptions&)>
bool saveAsFile(const Request& request, std::string* error) {
    return saveScene(make(request.options), request.output, request.sogVersion, error);
}

struct Recipe {
    const char* name;
    const char* description;
    bool (*write)(const Request&, std::string* error);
};

constexpr Recipe kRecipes[] = {
    {"garden", "the demonstration: a garden at sunset", saveAsFile<makeGardenScene>},
    {"seeded", "a noisy ball of any size", saveAsFile<makeSeededScene>},
};

void printUsage() {
    std::fputs(
        "usage: make-scene SCENE OUTPUT [--splats N] [--sh-bands 0-4] [--seed N]\n"
        "                  [--sog-version 2|3]\n"
        "OUTPUT's end gives the format: .ply, .compressed.ply, .splat, .sog or meta.json.\n"
        "Scenes:\n",
        stderr);
    for (const Recipe& recipe : kRecipes) {
        std::fprintf(stderr, "  %-10s %s\n", recipe.name, recipe.description);
    }
}

bool readOption(const std::string& name, const std::string& text, Request& request) {
    uint32_t value = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be a number: "12x" stops at the x, while "", "-1" and 4294967296 fail
    // in from_chars itself. Reading *end is valid even at the end of the text, since a std::string
    // is followed by a null character.
    if (status != std::errc() || *end != '\0') return false;
    if (name == "--splats") {
        request.options.splats = value;
    } else if (name == "--sh-bands" && value <= kMaxShBands) {
        request.options.shBands = value;
    } else if (name == "--seed") {
        request.options.seed = value;
    } else if (name == "--sog-version" && (value == 2 || value == 3)) {
        request.sogVersion = SogVersion(value);
    } else {
        return false;
    }
    return true;
}

// Expects the scene, the output and then pairs of option and value, hence the even count. An
// option given twice keeps its last value. The result points into kRecipes and stays valid; on
// nullptr the request may be partly filled.
const Recipe* readArguments(const std::vector<std::string>& arguments, Request& request) {
    if (arguments.empty() || arguments.size() % 2 != 0) return nullptr;
    request.output = arguments[1];
    for (size_t i = 2; i < arguments.size(); i += 2) {
        if (!readOption(arguments[i], arguments[i + 1], request)) return nullptr;
    }
    for (const Recipe& recipe : kRecipes) {
        if (arguments[0] == recipe.name) return &recipe;
    }
    return nullptr;
}

// Char is wchar_t on Windows and char elsewhere; from pathText on, both take the same path.
// Returns 0 on success, 1 if writing failed and 2 for wrong arguments.
template <class Char>
int run(int argc, Char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(pathText(argv[i]));
    }
    Request request;
    const Recipe* recipe = readArguments(arguments, request);
    if (!recipe) {
        printUsage();
        return 2;
    }
    std::string error;
    // Starts as false, so a job that ends before the assignment counts as failed.
    bool written = false;
    runGuarded([&] { written = recipe->write(request, &error); }, &error);
    if (!written) std::fprintf(stderr, "make-scene: %s\n", error.c_str());
    return written ? 0 : 1;
}

} // namespace
} // namespace mrd::scenes

#ifdef _WIN32
// Windows passes arguments in full Unicode only to wmain, so paths with characters outside the
// code page survive.
int wmain(int argc, wchar_t** argv) {
    return mrd::scenes::run(argc, argv);
}
#else
int main(int argc, char** argv) {
    return mrd::scenes::run(argc, argv);
}
#endif
