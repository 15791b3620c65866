#include "platform/gtk/ProcessClock.hpp"

#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <unistd.h>

namespace platform::gtk {

std::optional<double> millisecondsSinceProcessStart() {
    std::FILE* file = std::fopen("/proc/self/stat", "r");
    if (!file) return std::nullopt;
    char buffer[1024];
    const std::size_t size = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    const std::string stat(buffer, size);
    // The command name may hold spaces and parentheses: fields restart after the last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    // Field 3 (state) is first here; the start time is field 22.
    std::string field;
    for (int index = 3; index < 22; ++index)
        if (!(fields >> field)) return std::nullopt;
    unsigned long long startTicks = 0;
    if (!(fields >> startTicks)) return std::nullopt;
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
    const double nowMs = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    const long ticks = sysconf(_SC_CLK_TCK);
    if (ticks <= 0) return std::nullopt;
    return nowMs - static_cast<double>(startTicks) * 1000.0 / static_cast<double>(ticks);
}

} // namespace platform::gtk
