#pragma once

#include "platform/foundation/Result.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace platform::services {

// Bounds an extraction holds to, whatever the archive's headers claim.
struct ExtractLimits {
    std::uint64_t maxBytes = 2ull << 30;   // all entries together, expanded
    std::uint64_t maxEntries = 100000;
};

struct ExtractProgress {
    std::uint64_t entries = 0, totalEntries = 0;
    std::uint64_t bytes = 0, totalBytes = 0;
};

// Extracts the zip archive open as `archiveFd` into a new folder `name` of
// the folder `targetDir`. Everything goes into a work folder beside it first,
// which is renamed to `name` only once every entry is out, so the target
// appears whole or not at all (EEXIST when it is there already). Refused, with
// nothing left behind: an entry whose name or link leads outside, a hard
// link, a device or pipe, and an archive over `limits` (its headers are read
// first, so a declared excess is refused before anything is written; an entry
// that expands beyond what it declared is stopped as it goes). `progress` is
// called now and then from the calling thread; `cancelled` is polled.
// Gives what was extracted, or an error whose code is errno-like and whose
// description says what was refused and why.
Result<ExtractProgress> extractZip(int archiveFd, int targetDir, const std::string& name, const ExtractLimits& limits,
                                   const std::function<void(const ExtractProgress&)>& progress,
                                   const std::function<bool()>& cancelled = {});

} // namespace platform::services
