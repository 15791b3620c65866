#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Text of a table case as it goes into a test's name: quoted, with bytes
// outside printable ASCII as \xHH, so that ctest lists one line per case.
inline std::string caseText(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}
