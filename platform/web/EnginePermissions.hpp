#pragma once

#include "platform/foundation/Url.hpp"

#include <boost/json/value.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::web {

// What a page may ask the engine for beyond its document, the requests a
// browser would put to its user as a prompt.
enum class PermissionKind {
    Geolocation,    // navigator.geolocation
    Camera,         // getUserMedia({video})
    Microphone,     // getUserMedia({audio})
    Notifications,  // Notification.requestPermission
    PointerLock,    // element.requestPointerLock
    Clipboard,      // navigator.clipboard.read / readText
    StorageAccess,  // document.requestStorageAccess from a frame of another site
    MediaKeys,      // navigator.requestMediaKeySystemAccess
    DeviceInfo,     // the names and ids of navigator.mediaDevices.enumerateDevices
};
inline constexpr std::size_t kPermissionKindCount = 9;

// The configuration's name of a kind ("geolocation", "pointerLock", ...).
std::string_view permissionName(PermissionKind kind);
std::optional<PermissionKind> permissionKindNamed(std::string_view name);
// The kind a page's navigator.permissions.query asks about, by the web's
// permission name ("geolocation", "clipboard-read", "storage-access", ...);
// absent for a name no request answers.
std::optional<PermissionKind> permissionKindQueried(std::string_view queryName);

// One request as the engine raised it.
struct PermissionRequest {
    // What it asks for: a camera-and-microphone request names both. Empty: a
    // kind no configuration grants; engineName says which.
    std::vector<PermissionKind> kinds;
    std::string engineName;
    // The top document shown when it was asked.
    std::optional<Url> page;
    // Who asked when not that document itself (storage access: the site of
    // the frame that asked).
    std::optional<std::string> requester;
};

// The answer to each kind: denied unless granted.
class EnginePermissions {
public:
    void set(PermissionKind kind, bool allowed) { allowed_[static_cast<std::size_t>(kind)] = allowed; }
    bool allows(PermissionKind kind) const { return allowed_[static_cast<std::size_t>(kind)]; }
    // Every kind of the request granted; a request of no known kind never is.
    bool allowsAll(const std::vector<PermissionKind>& kinds) const;

    // The configuration's member: an object from kind names to "allow" or
    // "deny". A member of another name or value stays denied and is named in
    // `wrong` ("permissions.engine.camera"); anything but an object is
    // "permissions.engine", all denied.
    static EnginePermissions parse(const boost::json::value& member, std::vector<std::string>& wrong);

private:
    std::array<bool, kPermissionKindCount> allowed_{};
};

// The line of one decision, naming the kinds, who asked and the answer:
// "Permission camera and microphone asked by http://localhost:64000: denied".
std::string permissionDecisionLine(const PermissionRequest& request, bool allowed);

} // namespace platform::web
