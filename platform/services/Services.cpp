#include "platform/services/Services.hpp"

#include "platform/services/DeviceServices.hpp"
#include "platform/services/FileTransferService.hpp"
#include "platform/services/FilesService.hpp"
#include "platform/services/InteractionServices.hpp"
#include "platform/services/PhotosService.hpp"
#include "platform/services/ScreenServices.hpp"
#include "platform/services/ZipService.hpp"
#include "platform/shell/ClassRegistry.hpp"

namespace platform::services {

void registerPlatformServices() {
    shell::registerClasses<DeviceService, AppInfoService, NetworkService, DialogsService, ClipboardService,
                           BrowserService, ShareService, ScreenOrientationService, VibrationService, BadgeService,
                           LaunchScreenService, FilesService, FileTransferService, ZipService, PhotosService>(shell::PluginRegistry::shared());
}

} // namespace platform::services
