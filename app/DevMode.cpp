// Dev mode: the web developer's folder is served where it is, and every save
// below it reloads the page, so an edit shows without staging or a rebuild.

#include "app/AppDelegate.hpp"

#include "platform/dispatch/MainQueue.hpp"
#include "platform/foundation/DirectoryWatcher.hpp"
#include "platform/foundation/Log.hpp"

#include <chrono>

namespace app {

namespace {

// An editor's save (temporary file, rename, a second file) comes as a burst
// of events well inside this; a person saves again much later.
constexpr std::chrono::milliseconds kDebounce{120};
constexpr std::size_t kNamesShown = 5;

std::string describe(const std::vector<std::string>& changed) {
    std::string text;
    for (std::size_t i = 0; i < changed.size() && i < kNamesShown; ++i)
        text += (i ? ", " : "") + (changed[i].empty() ? std::string(".") : changed[i]);
    if (changed.size() > kNamesShown) text += " and " + std::to_string(changed.size() - kNamesShown) + " more";
    return text;
}

} // namespace

void AppDelegate::serveDevelopmentFolder() {
    namespace log = platform::log;
    const std::string folder = *folders.development;
    log::system(log::format("Dev mode: serving %@ as it is, reloading on change", {folder}));
    contentCacheAge_ = 0;  // every use revalidates, so a reload sees each edit
    startLocalWebServerWithContentPath(folder);

    std::weak_ptr<platform::shell::ShellAppDelegate> weak = weak_from_this();
    auto watching = platform::DirectoryWatcher::start(
        folder, kDebounce, [weak](const std::vector<std::string>& changed) {
            platform::dispatch::MainQueue::shared().async([weak, changed] {
                if (auto self = std::dynamic_pointer_cast<AppDelegate>(weak.lock())) self->reloadForChangedFiles(changed);
            });
        });
    if (!watching) {
        log::system(log::format("Dev mode: cannot watch %@ for changes: %@",
                                {folder, watching.error().localizedDescription()}));
        return;
    }
    watcher_ = std::move(*watching);
}

void AppDelegate::reloadForChangedFiles(const std::vector<std::string>& changed) {
    if (!viewController) return;
    platform::log::output("Dev mode: reloading (changed: " + describe(changed) + ")");
    viewController->reloadPage();
}

} // namespace app
