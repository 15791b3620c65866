#include "platform/shell/ApplicationMain.hpp"

#include "platform/foundation/Log.hpp"
#include "platform/shell/GrantAudit.hpp"
#include "platform/shell/ShellAppDelegate.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Image.hpp"

namespace platform::shell {
namespace {

std::shared_ptr<ShellAppDelegate>& current() {
    static std::shared_ptr<ShellAppDelegate> delegate;
    return delegate;
}

} // namespace

std::shared_ptr<ShellAppDelegate> currentAppDelegate() { return current(); }

int applicationMain(const std::string& delegateClassName, Host& host, const AppFolders& folders) {
    auto delegate = AppDelegateRegistry::shared().create(delegateClassName);
    if (!delegate) {
        log::system(log::format("No application delegate class is registered as %@.", {delegateClassName}));
        return 1;
    }
    delegate->folders = folders;
    // Dev mode shows the developer each grant their pages use.
    GrantAudit::shared().setEnabled(folders.development || folders.developmentServer);
    ui::Image::setAssetCatalogDirectory(appendingPathComponent(folders.bundle, "Assets"));
    int status = host.run([delegate] {
        current() = delegate;
        auto& application = ui::Application::shared();
        delegate->didFinishLaunchingWithOptions(application, LaunchOptions{});
        application.becomeActive();
    });
    // The delegate (and what it holds, such as a server) ends with the loop,
    // before static destruction begins.
    current().reset();
    return status;
}

} // namespace platform::shell
