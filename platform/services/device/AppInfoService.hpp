#pragma once

#include "platform/services/Desktop.hpp"
#include "platform/services/ServicePlugin.hpp"

namespace platform::services {

// "Device": getInfo -> {platform, osName, osVersion, osPrettyName, model,
// manufacturer, isVirtual, uuid} (see DeviceFacts.hpp).
class DeviceService : public ServicePlugin {
public:
    static constexpr const char* className = "Device";
    const ActionTable& actions() const override;
    void getInfo(const shell::InvokedUrlCommand& command);
};

// "AppInfo": getInfo -> {id, name, version (the web content's), loopviewVersion}.
class AppInfoService : public ServicePlugin {
public:
    static constexpr const char* className = "AppInfo";
    const ActionTable& actions() const override;
    void getInfo(const shell::InvokedUrlCommand& command);
};

// "Network": getStatus -> {connected, type}; the document event
// "networkstatuschange" with the same detail whenever it changes.
class NetworkService : public ServicePlugin {
public:
    static constexpr const char* className = "Network";
    static constexpr const char* kChangeEvent = "networkstatuschange";
    const ActionTable& actions() const override;
    void pluginInitialize() override;
    void getStatus(const shell::InvokedUrlCommand& command);
    static boost::json::object describe(const NetworkStatus& status);
};

// The app's id and name as the configuration gives them.
std::string appIdOf(const shell::Plugin& plugin);

} // namespace platform::services
