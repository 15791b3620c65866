#pragma once

#include "platform/services/ServicePlugin.hpp"

namespace platform::services {

// "AppInfo": getInfo -> {id, name, version (the web content's), loopviewVersion}.
class AppInfoService : public ServicePlugin {
public:
    static constexpr const char* className = "AppInfo";
    const ActionTable& actions() const override;
    void getInfo(const shell::InvokedUrlCommand& command);
};

// The app's id and name as the configuration gives them.
std::string appIdOf(const shell::Plugin& plugin);

} // namespace platform::services
