#pragma once

#include <array>
#include <cstdio>
#include <string>

namespace testsupport {

// What a shell command writes to its standard output (empty if it cannot run).
inline std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> chunk{};
    while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) out.append(chunk.data(), n);
    ::pclose(pipe);
    return out;
}

} // namespace testsupport
