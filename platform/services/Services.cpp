#include "platform/services/Services.hpp"

#include "platform/services/DeviceServices.hpp"
#include "platform/services/InteractionServices.hpp"
#include "platform/services/ScreenServices.hpp"
#include "platform/shell/ClassRegistry.hpp"

namespace platform::services {

void registerPlatformServices() {
    shell::registerClasses<DeviceService, AppInfoService, NetworkService, DialogsService, ClipboardService,
                           BrowserService, ShareService, ScreenOrientationService, VibrationService, BadgeService,
                           LaunchScreenService>(shell::PluginRegistry::shared());
}

} // namespace platform::services
