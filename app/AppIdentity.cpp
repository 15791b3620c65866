/*
 * Settles a run's identity by laying the command line over the app section of the bundle's
 * config.json: a choice made on the command line wins, and the section fills in where there is
 * none. Besides returning the host's options, the function switches the process's device profile
 * and may rewrite folders.library, so it has to run after appFolders() has filled `folders` and
 * before the Library path is used. An unknown device or rendering name, or a missing icon, is
 * logged and skipped, and the launch goes on.
 */
#include "app/AppIdentity.hpp"

#include "platform/foundation/FileManager.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/shell/ShellConfiguration.hpp"
#include "platform/ui/Device.hpp"

namespace app {

platform::shell::HostOptions hostOptionsFor(const CommandLineOptions& options, platform::AppFolders& folders) {
    const std::string& bundle = folders.bundle;
    const std::string config = platform::appendingPathComponent(bundle, "config.json");
    std::optional<std::string> unreadable;
    const auto app = platform::shell::ShellConfiguration::loadAppSection(config, &unreadable);

    if (!options.device && app.device) {
        if (auto profile = platform::ui::Device::named(*app.device)) platform::ui::Device::useProfile(*profile);
        else platform::log::system(platform::log::format("Unknown device profile %@ in the app section; using %@.",
                                                         {*app.device, platform::ui::Device::profile().name}));
    }
    // Replaces the general default from appFolders(), now that the app's id is known. This must
    // stay ahead of the instanceFolder assignment below, which copies the path.
    if (!options.library) folders.library = platform::defaultLibraryDirectory(app.id);
    if (unreadable)
        platform::log::system(platform::log::format(
            "%@ cannot be read (%@): the app runs as %@ with the data folder %@, its services under their class "
            "names only, until the file is fixed.",
            {config, *unreadable, app.id, folders.library}));

    platform::shell::HostOptions host;
    host.headless = options.headless;
    host.inspect = options.inspect;
    host.screenshot = options.screenshot;
    host.exitWhenLoaded = options.exitWhenLoaded;
    host.automation = options.automation;
    // The command line's (checked when read) over the app section's.
    if (options.rendering) {
        // Dereferenced without a test because parseCommandLine() has refused names that have no
        // policy; options filled in another way must keep to that.
        host.rendering = *platform::shell::renderingPolicyNamed(*options.rendering);
    } else if (app.rendering) {
        if (auto policy = platform::shell::renderingPolicyNamed(*app.rendering)) host.rendering = *policy;
        else platform::log::system(platform::log::format("Unknown rendering %@ in the app section; using auto.", {*app.rendering}));
    }
    if (app.webMemoryLimit) host.webMemoryLimitMiB = *app.webMemoryLimit;
    host.appId = app.id;
    host.appName = app.name;
    if (app.icon) {
        auto path = platform::appendingPathComponent(bundle, *app.icon);
        if (platform::FileManager::defaultManager()->fileExistsAtPath(path)) host.iconPath = path;
        else platform::log::system(platform::log::format("The app's icon %@ does not exist.", {path}));
    }
    host.links = {app.schemes, app.mimeTypes};
    // Needs host.links set first. An item that acceptedOpenItem() turns down is dropped without a
    // log line.
    for (const auto& item : options.open)
        if (auto accepted = platform::shell::acceptedOpenItem(item, host.links)) host.openItems.push_back(*accepted);
    host.instanceFolder = folders.library;
    host.instanceFolderIsDefault = !options.library;
    return host;
}

} // namespace app
