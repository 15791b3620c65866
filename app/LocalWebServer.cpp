#include "app/AppDelegate.hpp"

// Placeholder until the HTTP server lands: nothing is started yet.
void AppDelegate::startLocalWebServerWithContentPath(const std::string&) {}
