#include "platform/shell/ShellAppDelegate.hpp"

#include "platform/foundation/Log.hpp"
#include "platform/ui/Screen.hpp"

namespace platform::shell {

bool ShellAppDelegate::didFinishLaunchingWithOptions(ui::Application& application, const LaunchOptions&) {
    window = ui::Window::create(ui::Screen::main().bounds());
    window->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    if (!viewController) viewController = std::make_shared<ShellViewController>();
    window->setRootViewController(viewController);
    application.setKeyWindow(window);
    window->makeKeyAndVisible();
    return true;
}

AppDelegateRegistry& AppDelegateRegistry::shared() {
    static AppDelegateRegistry registry;
    return registry;
}

void AppDelegateRegistry::registerClass(const std::string& name, Factory factory) {
    factories_[name] = std::move(factory);
}

std::shared_ptr<ShellAppDelegate> AppDelegateRegistry::create(const std::string& name) const {
    auto found = factories_.find(name);
    if (found == factories_.end()) return nullptr;
    return found->second();
}

} // namespace platform::shell
