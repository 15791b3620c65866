#pragma once

#include "platform/services/Desktop.hpp"
#include "platform/shell/Plugin.hpp"

namespace platform::services {

// "Network": getStatus -> {connected, type}; the document event
// "networkstatuschange" with the same detail whenever it changes.
class NetworkService : public loopview::Plugin {
public:
    static constexpr const char* className = "Network";
    static constexpr const char* kChangeEvent = "networkstatuschange";
    const ActionTable& actions() const override;
    void pluginInitialize() override;
    void getStatus(const loopview::Call& call);
    static boost::json::object describe(const NetworkStatus& status);
};

} // namespace platform::services
