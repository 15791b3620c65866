// Version files and their comparison: three texts separated by NUL bytes,
// each read as a version file, or taken as a bare version text when it is
// none. The comparison is an order (reflexive, antisymmetric, transitive),
// and the staging's "packaged is newer" follows it.
#include "app/VersionFile.hpp"
#include "platform/foundation/NumericCompare.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using platform::compareNumeric;
using platform::ComparisonResult;
using namespace app;

namespace {

int sign(ComparisonResult r) { return static_cast<int>(r); }

std::string versionOf(std::string_view file) {
    auto value = parseVersionFile(file);
    if (!value && value.error().localizedDescription().empty()) std::abort();
    auto version = value ? versionText(*value) : std::nullopt;
    return version ? *version : std::string(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> texts;
    for (std::size_t start = 0; texts.size() < 3;) {
        auto end = input.find('\0', start);
        texts.push_back(versionOf(input.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    while (texts.size() < 3) texts.push_back(texts.back());
    const auto &a = texts[0], &b = texts[1], &c = texts[2];
    if (compareNumeric(a, a) != ComparisonResult::OrderedSame) std::abort();
    if (sign(compareNumeric(a, b)) != -sign(compareNumeric(b, a))) std::abort();
    if (sign(compareNumeric(a, b)) <= 0 && sign(compareNumeric(b, c)) <= 0 && sign(compareNumeric(a, c)) > 0) std::abort();
    if (packagedIsNewer(a, b) != (sign(compareNumeric(a, b)) > 0)) std::abort();
    if (packagedIsNewer(std::nullopt, a) || !packagedIsNewer(a, std::nullopt)) std::abort();
    return 0;
}
