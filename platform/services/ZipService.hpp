#pragma once

#include "platform/services/FilesService.hpp"
#include "platform/services/ZipExtract.hpp"

namespace platform::services {

// "Zip": unzip(base, path, toBase, toPath) extracts the zip archive at
// base:path into the new folder toBase:toPath, off the main thread. Progress
// results {entries, totalEntries, bytes, totalBytes} now and then; the final
// result {entries, bytes}. The folder appears only when every entry is out.
// Bounds: kMaxUnzipBytes expanded, kMaxUnzipEntries entries.
class ZipService : public FileServicePlugin {
public:
    static constexpr const char* className = "Zip";
    static constexpr std::uint64_t kMaxUnzipBytes = 2ull << 30;
    static constexpr std::uint64_t kMaxUnzipEntries = 100000;
    const ActionTable& actions() const override;
    void unzip(const shell::InvokedUrlCommand& command);

    // Tests lower the bounds.
    ExtractLimits limits{kMaxUnzipBytes, kMaxUnzipEntries};
};

} // namespace platform::services
