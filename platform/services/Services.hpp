#pragma once

namespace platform::services {

// Makes the platform's ready-made plug-ins known to the shell's plug-in
// registry under their service names (Device, AppInfo, Network, Dialogs,
// Clipboard, Browser, Share, ScreenOrientation, Vibration, Badge,
// LaunchScreen, Files, FileTransfer, Zip, Photos). A page reaches one only
// where the configuration maps it.
// The hosts call it; the app's own code never does.
void registerPlatformServices();

} // namespace platform::services
