#pragma once

#include "platform/services/files/FilesService.hpp"
#include "platform/services/zip/ZipExtract.hpp"

namespace platform::services {

// "Zip": unzip(base, path, toBase, toPath) extracts the zip archive at
// base:path into the new folder toBase:toPath, off the main thread. Progress
// results {entries, totalEntries, bytes, totalBytes} now and then; the final
// result {entries, bytes}. The folder appears only when every entry is out.
// Bounds: kMaxUnzipBytes expanded, kMaxUnzipEntries entries; kMaxRunning
// extractions at once, kMaxWaiting more queued, calls beyond rejected.
class ZipService : public FileServicePlugin {
public:
    static constexpr const char* className = "Zip";
    static constexpr std::uint64_t kMaxUnzipBytes = 2ull << 30;
    static constexpr std::uint64_t kMaxUnzipEntries = 100000;
    // Extractions at once in the process, and how many may wait for their turn.
    static constexpr std::size_t kMaxRunning = 2;
    static constexpr std::size_t kMaxWaiting = 8;
    static constexpr const char* kBusy =
        "Too many extractions at once: 2 are running and 8 are waiting; this one was not started.";
    const ActionTable& actions() const override;
    void unzip(const loopview::Call& call);

    // Tests lower the bounds.
    ExtractLimits limits{kMaxUnzipBytes, kMaxUnzipEntries};
};

} // namespace platform::services
