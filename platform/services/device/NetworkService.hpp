#pragma once

#include "platform/services/Desktop.hpp"
#include "platform/services/ServicePlugin.hpp"

namespace platform::services {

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

} // namespace platform::services
