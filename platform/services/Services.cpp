/*
 * Enters the ready-made service plug-in classes into the shell's shared plug-in registry. The
 * whole set goes in through one call that takes the classes as template arguments, so the includes
 * above the function exist to make those types complete.
 */
#include "platform/services/Services.hpp"

#include "platform/services/device/AppInfoService.hpp"
#include "platform/services/device/DeviceService.hpp"
#include "platform/services/device/NetworkService.hpp"
#include "platform/services/dialogs/FileDialogsService.hpp"
#include "platform/services/files/FilesService.hpp"
#include "platform/services/interaction/BrowserService.hpp"
#include "platform/services/interaction/ClipboardService.hpp"
#include "platform/services/interaction/DialogsService.hpp"
#include "platform/services/interaction/ShareService.hpp"
#include "platform/services/notifications/NotificationsService.hpp"
#include "platform/services/photos/PhotosService.hpp"
#include "platform/services/preferences/PreferencesService.hpp"
#include "platform/services/screen/BadgeService.hpp"
#include "platform/services/screen/LaunchScreenService.hpp"
#include "platform/services/screen/ScreenOrientationService.hpp"
#include "platform/services/screen/VibrationService.hpp"
#include "platform/services/transfer/FileTransferService.hpp"
#include "platform/services/window/WindowService.hpp"
#include "platform/services/zip/ZipService.hpp"
#include "platform/shell/ClassRegistry.hpp"

namespace platform::services {

void registerPlatformServices() {
    // This type list decides which services the function registers: a new service needs its
    // include above and its class here, and including the header alone does nothing.
    // DeviceService, for one, carries the name Device as its static className, the same name the
    // header lists it under.
    shell::registerClasses<DeviceService, AppInfoService, NetworkService, DialogsService, ClipboardService,
                           BrowserService, ShareService, ScreenOrientationService, VibrationService, BadgeService,
                           LaunchScreenService, FilesService, FileTransferService, ZipService, PhotosService,
                           NotificationsService, FileDialogsService, PreferencesService,
                           WindowService>(shell::PluginRegistry::shared());
}

} // namespace platform::services
