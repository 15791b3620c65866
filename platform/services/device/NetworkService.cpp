/*
 * Answers getStatus from the desktop's current network status and passes each reported change to
 * the page as a document event, with describe shaping both alike.
 */
#include "platform/services/device/NetworkService.hpp"

namespace platform::services {

const loopview::Plugin::ActionTable& NetworkService::actions() const {
    static const ActionTable table = {action<NetworkService>("getStatus", &NetworkService::getStatus)};
    return table;
}

boost::json::object NetworkService::describe(const NetworkStatus& status) {
    return {{"connected", status.connected}, {"type", status.kind}};
}

void NetworkService::pluginInitialize() {
    // Held weakly, so the watcher neither keeps the plug-in alive nor calls into one that is gone.
    std::weak_ptr<loopview::Plugin> weak = weak_from_this();
    Desktop::current().watchNetwork([weak](const NetworkStatus& status) {
        if (auto self = weak.lock()) self->fireDocumentEvent(kChangeEvent, describe(status));
    });
}

void NetworkService::getStatus(const loopview::Call& call) {
    call.resolve(describe(Desktop::current().networkStatus()));
}

} // namespace platform::services
