/*
 * Answers getInfo with the app's id and name from the configuration, the web content's version
 * from its version.json, and the version this code was built with. The id lookup is shared with
 * other services through appIdOf. Both reach the configuration through the plug-in's view
 * controller and cope with its absence.
 */
#include "platform/services/device/AppInfoService.hpp"

#include "platform/foundation/Json.hpp"
#include "platform/shell/ShellViewController.hpp"

#include <fstream>
#include <sstream>

#ifndef LOOPVIEW_VERSION
// Used when the build defines no version of its own.
#define LOOPVIEW_VERSION "0"
#endif

namespace platform::services {

namespace {
// The configuration's app section (id, name).
std::pair<std::string, std::string> appSection(const loopview::Plugin& plugin) {
    auto controller = shell::viewControllerOf(plugin);
    // Without a controller both parts are empty strings, so getInfo then answers "" for id and
    // name, not null.
    if (!controller) return {};
    return {controller->configuration().app.id, controller->configuration().app.name};
}
} // namespace

std::string appIdOf(const loopview::Plugin& plugin) { return appSection(plugin).first; }

const loopview::Plugin::ActionTable& AppInfoService::actions() const {
    static const ActionTable table = {action<AppInfoService>("getInfo", &AppInfoService::getInfo)};
    return table;
}

void AppInfoService::getInfo(const loopview::Call& call) {
    auto controller = shell::viewControllerOf(*this);
    boost::json::object info;
    const auto [id, name] = appSection(*this);
    info["id"] = id;
    info["name"] = name;
    // Stays null unless the file holds a JSON object whose version is a string; a number there,
    // for example, is ignored.
    info["version"] = nullptr;
    if (controller) {
        std::ifstream in(controller->resourceDirectory() + "/www/version.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (auto parsed = parseJson(text.str()); parsed && parsed->is_object())
            if (const auto* version = parsed->get_object().if_contains("version"); version && version->is_string())
                info["version"] = *version;
    }
    info["loopviewVersion"] = LOOPVIEW_VERSION;
    call.resolve(std::move(info));
}

} // namespace platform::services
