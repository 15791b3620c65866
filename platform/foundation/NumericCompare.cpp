#include "platform/foundation/NumericCompare.hpp"

namespace platform {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The digit run starting at `pos`, with its leading zeros skipped; `pos` moves past it.
std::string_view digitRun(std::string_view text, std::size_t& pos) {
    std::size_t start = pos;
    while (pos < text.size() && isDigit(text[pos])) ++pos;
    std::size_t firstNonZero = start;
    while (firstNonZero < pos && text[firstNonZero] == '0') ++firstNonZero;
    return text.substr(firstNonZero, pos - firstNonZero);
}

} // namespace

ComparisonResult compareNumeric(std::string_view receiver, std::string_view other) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < receiver.size() && j < other.size()) {
        if (isDigit(receiver[i]) && isDigit(other[j])) {
            // Without leading zeros, the longer run is the greater value; runs of
            // equal length compare digit by digit.
            auto a = digitRun(receiver, i);
            auto b = digitRun(other, j);
            if (a.size() != b.size()) {
                return a.size() < b.size() ? ComparisonResult::OrderedAscending
                                           : ComparisonResult::OrderedDescending;
            }
            if (int c = a.compare(b); c != 0) {
                return c < 0 ? ComparisonResult::OrderedAscending : ComparisonResult::OrderedDescending;
            }
            continue;
        }
        auto a = static_cast<unsigned char>(receiver[i]);
        auto b = static_cast<unsigned char>(other[j]);
        if (a != b) return a < b ? ComparisonResult::OrderedAscending : ComparisonResult::OrderedDescending;
        ++i;
        ++j;
    }
    bool receiverLeft = i < receiver.size();
    bool otherLeft = j < other.size();
    if (receiverLeft == otherLeft) return ComparisonResult::OrderedSame;
    return receiverLeft ? ComparisonResult::OrderedDescending : ComparisonResult::OrderedAscending;
}

} // namespace platform
