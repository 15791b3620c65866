#pragma once

#include "platform/shell/ShellViewController.hpp"

namespace app {

// The app's main view controller: the shell's, with the launch view made
// opaque as soon as the main view is set up, so the launch screen covers the
// main web view until a page has finished loading.
class MainViewController : public platform::shell::ShellViewController {
public:
    using ShellViewController::ShellViewController;
    void viewDidLoad() override;
};

} // namespace app
