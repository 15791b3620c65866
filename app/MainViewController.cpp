/*
 * Runs the shell's setup, then makes the launch view opaque if present.
 */
#include "app/MainViewController.hpp"

namespace app {

void MainViewController::viewDidLoad() {
    ShellViewController::viewDidLoad();
    if (auto launch = launchView()) launch->setAlpha(1.0);
}

} // namespace app
