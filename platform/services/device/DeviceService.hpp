#pragma once

#include "platform/shell/Plugin.hpp"

namespace platform::services {

// "Device": getInfo -> {platform, osName, osVersion, osPrettyName, model,
// manufacturer, isVirtual, uuid} (see DeviceFacts.hpp).
class DeviceService : public loopview::Plugin {
public:
    static constexpr const char* className = "Device";
    const ActionTable& actions() const override;
    void getInfo(const loopview::Call& call);
};

} // namespace platform::services
