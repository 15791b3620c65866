// loopview-check-config FILE: whether an app bundle's config.json parses as
// the shell reads it. Prints "FILE:LINE:COLUMN: message" and exits 1 when it
// does not, so an app's configure step stops there (cmake/LoopviewApp.cmake)
// instead of the app running under the default identity.

#include "platform/foundation/Json.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << file.rdbuf();
    platform::TextPosition where;
    auto value = platform::parseJson(text.str(), false, &where);
    if (!value) {
        std::fprintf(stderr, "%s:%zu:%zu: %s\n", argv[1], where.line, where.column,
                     value.error().localizedDescription().c_str());
        return 1;
    }
    if (!value->is_object()) {
        std::fprintf(stderr, "%s:1:1: the configuration is a JSON array, not an object\n", argv[1]);
        return 1;
    }
    return 0;
}
