#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace testcase {

// A readable name for one row of a parameterised table: its position, then
// the row's text with ASCII letters and digits kept, '#' and a minus sign
// spelled out, and every other run of bytes shown as one '_'
// ("03_hash_FF_00_00", "04_minus_7", "00_empty"). The position keeps rows
// apart whose texts differ only in punctuation.
inline std::string name(std::size_t index, std::string_view text) {
    std::string out = (index < 10 ? "0" : "") + std::to_string(index) + "_";
    const auto start = out.size();
    bool gap = false;
    auto word = [&](std::string_view w) {
        if (out.size() > start) out += '_';
        out += w;
        gap = true;
    };
    auto alnum = [](unsigned char c) { return c < 0x80 && std::isalnum(c); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool sign = c == '-' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
                          (i == 0 || !alnum(static_cast<unsigned char>(text[i - 1])));
        if (alnum(c)) {
            if (gap && out.size() > start) out += '_';
            out += static_cast<char>(c);
            gap = false;
        } else if (c == '#') {
            word("hash");
        } else if (sign) {
            word("minus");
        } else {
            gap = true;
        }
    }
    if (out.size() == start) out += text.empty() ? "empty" : "symbols";
    return out;
}

// The name generator for INSTANTIATE_TEST_SUITE_P: `describe` gives a row's text.
template <class Describe>
auto by(Describe describe) {
    return [describe](const auto& info) { return name(info.index, describe(info.param)); };
}

} // namespace testcase
