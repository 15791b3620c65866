/*
 * Answers getInfo with the facts of the running machine, read afresh from the real root, with the
 * app's id mixed into the uuid.
 */
#include "platform/services/device/DeviceService.hpp"

#include "platform/services/device/AppInfoService.hpp"
#include "platform/services/device/DeviceFacts.hpp"

namespace platform::services {

const loopview::Plugin::ActionTable& DeviceService::actions() const {
    static const ActionTable table = {action<DeviceService>("getInfo", &DeviceService::getInfo)};
    return table;
}

void DeviceService::getInfo(const loopview::Call& call) { call.resolve(readDeviceFacts("/", appIdOf(*this))); }

} // namespace platform::services
