#pragma once

#include "platform/glib/Ownership.hpp"
#include "platform/services/files/FilesService.hpp"
#include "platform/services/transfer/HttpTransfer.hpp"

#include <map>
#include <mutex>

namespace platform::services {

// "FileTransfer", off the main thread (HttpTransfer.hpp):
//   download(url, base, path, id? | {id, maxBytes}) -> progress {loaded, total}, then {path, size}
//   upload(url, base, path, options?) -> progress {loaded, total}, then {status, body}
//     options: {fieldName, fileName, mimeType, params: {..}, headers: {..}, id}
//   cancel(id) -> true when a transfer of that id was running
// A cancelled download forgets what it had fetched; one cut off keeps it, and
// the next download of the same URL to the same file resumes it. A reload of
// the page cancels what it started. At most kMaxRunning transfers run at
// once in the process and kMaxWaiting wait; calls beyond are rejected.
class FileTransferService : public FileServicePlugin {
public:
    static constexpr const char* className = "FileTransfer";
    static constexpr std::size_t kMaxRunning = 4;
    static constexpr std::size_t kMaxWaiting = 32;
    ~FileTransferService() override;
    const ActionTable& actions() const override;
    // The page that started the transfers is gone: they stop.
    void onReset() override;
    void download(const loopview::Call& call);
    void upload(const loopview::Call& call);
    void cancel(const loopview::Call& call);

private:
    // A cancellable for `id` while its transfer runs; null when the id is taken.
    glib::Ref<GCancellable> start(const std::string& id);
    void finish(const std::string& id);

    std::mutex mutex_;
    std::map<std::string, glib::Ref<GCancellable>> running_;
};

} // namespace platform::services
