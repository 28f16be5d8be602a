/*
 * Parses arbitrary text as JSON and visits the resulting tree recursively; refused text must give
 * an error with the parser's prefix.
 */
#include "Fuzzer.h"
#include "splat/Json.h"

namespace mrd::fuzz {
namespace {

void visit(const JsonValue& value) {
    assert(!jsonInteger(&value, INT64_MIN, INT64_MAX) || jsonFloat(&value));
    for (const JsonValue& item : jsonItems(&value)) {
        visit(item);
    }
    for (const JsonMember& member : value.members) {
        // Keys may repeat, as "a" does in the first seed, so this asks only that some member is
        // found.
        assert(value.find(member.key));
        visit(member.value);
    }
}

} // namespace

std::vector<std::string> seeds() {
    return {R"({"a":[1,-2.5e3,+.5,1e999,1e-999],"b":{"c":null,"d":[true,false]},"a":{}})",
            R"(["\"\\\/\b\f\n\r\t","\u00e9\ud83d\ude00\ud83d\u0041"])"};
}

void run(std::string_view input) {
    JsonValue value;
    std::string error;
    if (parseJson(input, value, &error)) {
        visit(value);
    } else {
        assert(error.starts_with("JSON: "));
    }
}

} // namespace mrd::fuzz
