#include "app/MainViewController.hpp"

void MainViewController::viewDidLoad() {
    ShellViewController::viewDidLoad();
    if (auto launch = launchView()) launch->setAlpha(1.0);
}
