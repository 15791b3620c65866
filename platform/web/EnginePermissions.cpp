/*
 * Maps permission kinds to their names, reads the configured answers and words the log line of a
 * decision. Parsing starts with everything denied and grants only what is explicitly allowed,
 * collecting the path of each unusable member. A request for several kinds passes only when all of
 * them are granted.
 */
#include "platform/web/EnginePermissions.hpp"

#include <algorithm>
#include <utility>

namespace platform::web {
namespace {

// permissionName indexes this table by enum value, so the rows must keep the order of
// PermissionKind. A new kind needs a row here and a larger kPermissionKindCount.
constexpr std::array<std::pair<PermissionKind, std::string_view>, kPermissionKindCount> kNames{{
    {PermissionKind::Geolocation, "geolocation"},
    {PermissionKind::Camera, "camera"},
    {PermissionKind::Microphone, "microphone"},
    {PermissionKind::Notifications, "notifications"},
    {PermissionKind::PointerLock, "pointerLock"},
    {PermissionKind::Clipboard, "clipboard"},
    {PermissionKind::StorageAccess, "storageAccess"},
    {PermissionKind::MediaKeys, "mediaKeys"},
    {PermissionKind::DeviceInfo, "deviceInfo"},
}};

// In bytes, before the "..." is added: a shortened page takes 123.
constexpr std::size_t kLongestAddress = 120;

} // namespace

std::string_view permissionName(PermissionKind kind) { return kNames[static_cast<std::size_t>(kind)].second; }

std::optional<PermissionKind> permissionKindNamed(std::string_view name) {
    for (const auto& [kind, text] : kNames)
        if (text == name) return kind;
    return std::nullopt;
}

// The web's names differ from the configuration's: "clipboard-read" here is "clipboard" there.
// Pointer lock, media keys and device info have no query name here and give nullopt.
std::optional<PermissionKind> permissionKindQueried(std::string_view queryName) {
    if (queryName == "geolocation") return PermissionKind::Geolocation;
    if (queryName == "camera") return PermissionKind::Camera;
    if (queryName == "microphone") return PermissionKind::Microphone;
    if (queryName == "notifications") return PermissionKind::Notifications;
    if (queryName == "clipboard-read") return PermissionKind::Clipboard;
    if (queryName == "storage-access") return PermissionKind::StorageAccess;
    return std::nullopt;
}

bool EnginePermissions::allowsAll(const std::vector<PermissionKind>& kinds) const {
    // all_of is true for an empty list, so without the first test a request of unknown kind would
    // be granted.
    return !kinds.empty() && std::all_of(kinds.begin(), kinds.end(), [this](PermissionKind kind) { return allows(kind); });
}

EnginePermissions EnginePermissions::parse(const boost::json::value& member, std::vector<std::string>& wrong) {
    EnginePermissions permissions;
    const auto* object = member.if_object();
    if (!object) {
        wrong.emplace_back("permissions.engine");
        return permissions;
    }
    for (const auto& [name, answer] : *object) {
        const auto kind = permissionKindNamed(name);
        const auto* text = answer.if_string();
        if (!kind || !text || (*text != "allow" && *text != "deny")) {
            // A bad member does not stop the rest.
            // {"camera":"allow","gps":"allow","microphone":true} grants the camera and reports
            // permissions.engine.gps and permissions.engine.microphone.
            wrong.push_back("permissions.engine." + std::string(name));
            continue;
        }
        permissions.set(*kind, *text == "allow");
    }
    return permissions;
}

std::string permissionDecisionLine(const PermissionRequest& request, bool allowed) {
    std::string what;
    for (std::size_t i = 0; i < request.kinds.size(); ++i) {
        // Two kinds read "camera and microphone", three "camera, microphone and geolocation".
        if (i) what += i + 1 == request.kinds.size() ? " and " : ", ";
        what += permissionName(request.kinds[i]);
    }
    // Without known kinds the engine's own name for the request is used, if it gave one.
    if (what.empty()) what = request.engineName.empty() ? "of an unknown kind" : request.engineName;
    // A page without an origin (about:blank, data:) is named by its address,
    // cut short: a data: address can be the whole document.
    const auto pageOrigin = request.page ? request.page->origin() : std::nullopt;
    std::string page = pageOrigin ? *pageOrigin : request.page ? request.page->absoluteString() : "(no page)";
    if (page.size() > kLongestAddress) page = page.substr(0, kLongestAddress) + "...";
    std::string line = "Permission " + what + " asked by ";
    // A requester goes before the page, as in "asked by A in B"; otherwise the page itself is the
    // one asking.
    line += request.requester ? *request.requester + " in " + page : page;
    line += allowed ? ": allowed" : ": denied";
    return line;
}

} // namespace platform::web
