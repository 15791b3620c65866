/*
 * Takes a page's download, upload and cancel calls and runs the transfers on a pool shared by the
 * process. A transfer first passes the permission and argument checks, then opens its file or
 * folder, and claims its id in running_ last, so an earlier rejection leaves nothing to undo. The
 * pool's job runs HttpTransfer, frees the id and then settles the call. mutex_ guards running_,
 * because jobs remove entries from worker threads while calls add them and look them up.
 */
#include "platform/services/transfer/FileTransferService.hpp"

#include "platform/services/PluginGrants.hpp"
#include "platform/services/TransferPool.hpp"
#include "platform/services/files/FileStore.hpp"
#include "platform/services/files/PathResolution.hpp"
#include "platform/shell/GrantAudit.hpp"
#include "platform/shell/ShellViewController.hpp"

#include <gio/gio.h>

#include <fcntl.h>

#include <cerrno>
#include <tuple>

namespace platform::services {

namespace {

// A redirect may lead only where the permissions let the transfer go.
std::function<std::optional<std::string>(const std::string&)> redirectJudge(shell::Grants grants,
                                                                            shell::TransferDirection direction) {
    // The grants are held by value because the judge runs later, inside the pool's job. Each
    // decision is noted in the audit, allowed or not; a returned text ends the transfer and
    // becomes part of its error.
    return [grants = std::move(grants), direction](const std::string& url) -> std::optional<std::string> {
        auto decision = grants.decideTransfer(direction, url);
        shell::GrantAudit::shared().note(decision);
        if (decision.allowed) return std::nullopt;
        return "redirected to " + url + ", " + decision.rule + " of config.json's permissions; refused";
    };
}

} // namespace

namespace {
boost::json::object describe(const TransferProgress& p) {
    // A negative total stands for an unknown length and reaches the page as null: loaded 400 with
    // total -1 becomes {loaded: 400, total: null}.
    return {{"loaded", p.loaded}, {"total", p.total >= 0 ? boost::json::value(p.total) : boost::json::value(nullptr)}};
}

// One pool for the process: what bounds threads and descriptors is the
// number of transfers in flight, whichever page started them.
TransferPool& pool() {
    static TransferPool transfers(FileTransferService::kMaxRunning, FileTransferService::kMaxWaiting);
    return transfers;
}

const std::string kBusy = "Too many transfers: " + std::to_string(FileTransferService::kMaxRunning) +
                          " run at once and " + std::to_string(FileTransferService::kMaxWaiting) +
                          " may wait; try again when one has ended.";

std::string anonymousId() {
    // The leading control character keeps generated ids apart from ordinary ids a page would
    // choose. The counter is atomic and shared by the process, so two calls cannot draw the same
    // number.
    static std::atomic<unsigned long> next{0};
    return "\x01" + std::to_string(next++);
}

// {"k": "v", ...} of an options object; false when a member is not text.
bool textMembers(const boost::json::object& options, const char* key, std::map<std::string, std::string>& out) {
    const auto* value = options.if_contains(key);
    // A missing key is fine and leaves `out` as it was. On false, members before the bad one are
    // already in `out`, so the caller must not go on with it.
    if (!value) return true;
    if (!value->is_object()) return false;
    for (const auto& [name, item] : value->get_object()) {
        if (!item.is_string()) return false;
        out[std::string(name)] = std::string(item.get_string());
    }
    return true;
}
} // namespace

// Inside a destructor the virtual call resolves to this class's own onReset. Submitted jobs hold a
// shared pointer to the service, so it is not destroyed while one of them still needs it.
FileTransferService::~FileTransferService() { onReset(); }

void FileTransferService::onReset() {
    std::lock_guard lock(mutex_);
    // Entries stay in the map: each job still has to end and removes its own through finish, so an
    // id remains taken until then.
    for (auto& [id, cancellable] : running_) g_cancellable_cancel(cancellable.get());
}

const loopview::Plugin::ActionTable& FileTransferService::actions() const {
    static const ActionTable table = {
        action<FileTransferService>("download", &FileTransferService::download),
        action<FileTransferService>("upload", &FileTransferService::upload),
        action<FileTransferService>("cancel", &FileTransferService::cancel),
    };
    return table;
}

glib::Ref<GCancellable> FileTransferService::start(const std::string& id) {
    std::lock_guard lock(mutex_);
    // Lookup and insertion share one lock, so two calls with the same id cannot both get a
    // cancellable.
    if (running_.count(id)) return nullptr;
    auto cancellable = glib::adopt(g_cancellable_new());
    running_[id] = cancellable;
    return cancellable;
}

void FileTransferService::finish(const std::string& id) {
    std::lock_guard lock(mutex_);
    running_.erase(id);
}

void FileTransferService::download(const loopview::Call& call) {
    auto url = call.text(0, "The URL");
    if (!url) return;
    // Judges the address the page gave; the addresses that redirects lead to are judged one by one
    // through limits.judgeRedirect.
    if (!shell::enforceGrant(grantsOf(*this).decideTransfer(shell::TransferDirection::Download, *url), call)) return;
    auto at = readBasePath(call, 1, BaseUse::Write);
    if (!at) return;
    std::string id = anonymousId();
    DownloadLimits limits;
    if (auto controller = shell::viewControllerOf(*this))
        limits.maxUnsizedBytes = controller->configuration().maxUnsizedDownloadBytes;
    limits.judgeRedirect = redirectJudge(grantsOf(*this), shell::TransferDirection::Download);
    if (const auto* options = call.argument(3)) {
        bool good = options->is_string() || options->is_object();
        // A bare text is short for {id: text}; either form replaces the generated id, which the
        // page never learns and so cannot cancel.
        if (options->is_string()) id = std::string(options->get_string());
        if (const auto* object = options->if_object()) {
            const auto* given = object->if_contains("id");
            if (given && !given->is_string()) good = false;
            if (given && given->is_string()) id = std::string(given->get_string());
            if (const auto* most = object->if_contains("maxBytes")) {
                // 0, -5 and 1.5 all end in the rejection below; without the member, maxBytes keeps
                // its default.
                if (most->is_int64() && most->get_int64() >= 1) limits.maxBytes = static_cast<std::uint64_t>(most->get_int64());
                else if (most->is_uint64()) limits.maxBytes = most->get_uint64();
                else return call.reject("The maxBytes must be a whole number of at least 1.");
            }
        }
        if (!good) return call.reject("The id must be text, or the options an object {id, maxBytes}.");
    }
    // The folder is opened now and the name kept apart, so the job works relative to an open
    // descriptor instead of walking the path again when its turn comes.
    auto place = openParentBelow(at->root.get(), at->path);
    if (!place) return rejectFile(call, at->label(), place.error());
    const auto cancellable = start(id);
    if (!cancellable) return call.reject("a transfer with id \"" + id + "\" is already running.");
    auto self = std::static_pointer_cast<FileTransferService>(shared_from_this());
    // The opened folder is moved into shared storage, so the lambda can carry it by copying a
    // pointer; it is closed when the last copy goes.
    auto job = std::make_shared<std::tuple<std::string, ParentAndName>>(at->label(), std::move(*place));
    const bool taken = pool().submit([self, call, job, url = *url, id, limits, cancellable] {
        auto& [label, target] = *job;
        auto downloaded = HttpTransfer::download(url, target.parent.get(), target.name, limits, cancellable.get(),
                                                 [&](const TransferProgress& p) { call.progress(describe(p)); });
        // A cancel can arrive just after the connection was cut, when HttpTransfer has kept the
        // work file for a resume; it is dropped here so that a cancelled download forgets in that
        // case too. A file that already took its final name is not touched.
        if (g_cancellable_is_cancelled(cancellable.get())) HttpTransfer::discardPartial(target.parent.get(), target.name);
        // The id is freed before the call settles, so a page that starts again on hearing the
        // outcome does not find its own id taken.
        self->finish(id);
        if (!downloaded)
            return call.reject(label + ": " + url + ": " + downloaded.error().localizedDescription() + ".");
        call.resolve(boost::json::object{{"path", label}, {"size", downloaded->size}});
    });
    if (!taken) {
        // The refused job will not run and so cannot free the id; without this, later calls with
        // the same id would be rejected as already running.
        finish(id);
        call.reject(kBusy);
    }
}

void FileTransferService::upload(const loopview::Call& call) {
    auto url = call.text(0, "The URL");
    if (!url) return;
    if (!shell::enforceGrant(grantsOf(*this).decideTransfer(shell::TransferDirection::Upload, *url), call)) return;
    auto at = readBasePath(call, 1, BaseUse::Read);
    if (!at) return;
    HttpTransfer::UploadForm form;
    form.judgeRedirect = redirectJudge(grantsOf(*this), shell::TransferDirection::Upload);
    // "docs/a.txt" gives "a.txt". Without a slash rfind returns npos, and npos + 1 wraps to 0,
    // which takes the whole path. A fileName option overrides it.
    form.fileName = at->path.substr(at->path.rfind('/') + 1);
    std::string id = anonymousId();
    if (const auto* options = call.argument(3)) {
        bool good = options->is_object();
        if (good) {
            const auto& object = options->get_object();
            // Each key is paired with the variable it fills, so a missing member leaves that
            // variable's default, including the generated id.
            for (auto [key, slot] : {std::pair{"fieldName", &form.fieldName}, std::pair{"fileName", &form.fileName},
                                     std::pair{"mimeType", &form.mimeType}, std::pair{"id", &id}}) {
                const auto* member = object.if_contains(key);
                if (member && !member->is_string()) good = false;
                if (member && member->is_string()) *slot = std::string(member->get_string());
            }
            good = good && textMembers(object, "params", form.params) && textMembers(object, "headers", form.headers);
        }
        if (!good)
            return call.reject("The options must be an object of texts: fieldName, fileName, mimeType, id, "
                                   "params and headers ({name: text}).");
    }
    if (auto allowed = HttpTransfer::checkForm(form); !allowed) return call.reject(allowed.error().localizedDescription());
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe, and
    // O_NOCTTY keeps a terminal from becoming the process's controlling one.
    FileDescriptor file(openBelow(at->root.get(), at->path, O_RDONLY | O_NOCTTY | O_NONBLOCK));
    if (!file) return rejectFile(call, at->label(), errno);
    const auto cancellable = start(id);
    if (!cancellable) return call.reject("a transfer with id \"" + id + "\" is already running.");
    auto self = std::static_pointer_cast<FileTransferService>(shared_from_this());
    // Shared for the same reason as in download: the descriptor stays open until the job's lambda
    // is gone.
    auto held = std::make_shared<FileDescriptor>(std::move(file));
    const bool taken = pool().submit([self, call, held, form, url = *url, id, cancellable, label = at->label()] {
        auto uploaded = HttpTransfer::upload(url, held->get(), form, cancellable.get(),
                                             [&](const TransferProgress& p) { call.progress(describe(p)); });
        self->finish(id);
        if (!uploaded)
            return call.reject(label + ": " + url + ": " + uploaded.error().localizedDescription() + ".");
        call.resolve(boost::json::object{{"status", uploaded->status}, {"body", uploaded->body}});
    });
    if (!taken) {
        finish(id);
        call.reject(kBusy);
    }
}

void FileTransferService::cancel(const loopview::Call& call) {
    auto id = call.text(0, "The id");
    if (!id) return;
    std::lock_guard lock(mutex_);
    auto found = running_.find(*id);
    // Only signals: the transfer ends on its worker and settles its own call there. Ids are
    // entered before submit, so one still waiting in the pool is found as well. An unknown id
    // resolves to false, not an error.
    if (found != running_.end()) g_cancellable_cancel(found->second.get());
    call.resolve(found != running_.end());
}

} // namespace platform::services
