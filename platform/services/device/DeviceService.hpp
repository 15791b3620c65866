#pragma once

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

} // namespace platform::services
