/*
 * Unzips on a thread pool while the call stays open. The paths are resolved and both ends opened
 * before anything is queued, so an archive that won't open is rejected at once. The queued job
 * then owns those descriptors, extracts, and answers through the call.
 */
#include "platform/services/zip/ZipService.hpp"

#include "platform/services/TransferPool.hpp"
#include "platform/services/files/FileStore.hpp"
#include "platform/services/files/PathResolution.hpp"

#include <fcntl.h>

#include <cerrno>

namespace platform::services {

namespace {
boost::json::object describe(const ExtractProgress& p, bool final) {
    if (final) return {{"entries", p.entries}, {"bytes", p.bytes}};
    return {{"entries", p.entries}, {"totalEntries", p.totalEntries}, {"bytes", p.bytes}, {"totalBytes", p.totalBytes}};
}
} // namespace

const loopview::Plugin::ActionTable& ZipService::actions() const {
    static const ActionTable table = {action<ZipService>("unzip", &ZipService::unzip)};
    return table;
}

void ZipService::unzip(const loopview::Call& call) {
    auto from = readBasePath(call, 0, BaseUse::Read);
    if (!from) return;
    auto to = readBasePath(call, 2, BaseUse::Write);
    if (!to) return;
    // O_NONBLOCK keeps the open from waiting for a writer when the path names a pipe.
    FileDescriptor archive(openBelow(from->root.get(), from->path, O_RDONLY | O_NOCTTY | O_NONBLOCK));
    if (!archive) return rejectFile(call, from->label(), errno);
    auto target = openParentBelow(to->root.get(), to->path);
    if (!target) return rejectFile(call, to->label(), target.error());
    auto self = std::static_pointer_cast<ZipService>(shared_from_this());
    // One shared block keeps both descriptors open until the last copy of the lambda is gone.
    // `from` and `to` are moved out here, so later messages take their labels from the job.
    auto job = std::make_shared<std::tuple<BasePath, BasePath, FileDescriptor, ParentAndName>>(
        std::move(*from), std::move(*to), std::move(archive), std::move(*target));
    static TransferPool extractions(kMaxRunning, kMaxWaiting);
    const bool taken = extractions.submit([self, call, job] {
        auto& [source, destination, file, place] = *job;
        auto done = extractZip(file.get(), place.parent.get(), place.name, self->limits,
                               [&](const ExtractProgress& p) { call.progress(describe(p, false)); });
        // EEXIST concerns the target folder, so the message names the destination; other errors
        // name the archive.
        if (!done)
            return call.reject((done.error().code() == EEXIST ? destination.label() : source.label()) + ": " +
                                             done.error().localizedDescription() + "; nothing was extracted.");
        call.resolve(describe(*done, true));
    });
    if (!taken) call.reject(kBusy);
}

} // namespace platform::services
