#pragma once

#include "platform/shell/Plugin.hpp"

namespace platform::services {

// "AppInfo": getInfo -> {id, name, version (the web content's), loopviewVersion}.
class AppInfoService : public loopview::Plugin {
public:
    static constexpr const char* className = "AppInfo";
    const ActionTable& actions() const override;
    void getInfo(const loopview::Call& call);
};

// The app's id and name as the configuration gives them.
std::string appIdOf(const loopview::Plugin& plugin);

} // namespace platform::services
