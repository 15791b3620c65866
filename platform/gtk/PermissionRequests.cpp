/*
 * Translates WebKit's permission signals into the model's request type and hands the model's
 * verdict back to WebKit. Two converters do the translation, one for requests that want access and
 * one for queries that only ask for its state; neither decides anything. The signal handlers call
 * them, consult the model and answer before they return, so no request is left pending.
 */
#include "platform/gtk/PermissionRequests.hpp"

#include "platform/web/WebView.hpp"

#include <string>

namespace platform::gtk {

web::PermissionRequest permissionRequestFrom(WebKitWebView* view, WebKitPermissionRequest* request) {
    using web::PermissionKind;
    web::PermissionRequest asked;
    // Set ahead of the type tests, so a request that matches none of them still says what it was
    // while its kinds stay empty.
    asked.engineName = G_OBJECT_TYPE_NAME(request);
    if (const char* uri = webkit_web_view_get_uri(view)) asked.page = Url::urlWithString(uri);
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
        asked.kinds = {PermissionKind::Geolocation};
    } else if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        // A screen is no camera: its capture is not one of the kinds.
        if (webkit_user_media_permission_is_for_display_device(media)) {
            asked.engineName = "screen capture";
        } else {
            // Both tests can hold for one request: a page that wants camera and microphone
            // together gives {Camera, Microphone}. WebKit takes a single allow or deny for the
            // pair, so the model has to judge both kinds at once.
            if (webkit_user_media_permission_is_for_video_device(media)) asked.kinds.push_back(PermissionKind::Camera);
            if (webkit_user_media_permission_is_for_audio_device(media)) asked.kinds.push_back(PermissionKind::Microphone);
        }
    } else if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
        asked.kinds = {PermissionKind::Notifications};
    } else if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) {
        asked.kinds = {PermissionKind::PointerLock};
    } else if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
        asked.kinds = {PermissionKind::Clipboard};
    } else if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
        auto* access = WEBKIT_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request);
        asked.kinds = {PermissionKind::StorageAccess};
        // The requester is the domain that wants its own stored data, which differs from the page
        // it is embedded in.
        if (const char* domain = webkit_website_data_access_permission_request_get_requesting_domain(access))
            asked.requester = domain;
    } else if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
        asked.kinds = {PermissionKind::MediaKeys};
    } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
        asked.kinds = {PermissionKind::DeviceInfo};
    }
    return asked;
}

std::optional<web::PermissionRequest> permissionQueryFrom(WebKitPermissionStateQuery* query) {
    const char* name = webkit_permission_state_query_get_name(query);
    const auto kind = name ? web::permissionKindQueried(name) : std::nullopt;
    if (!kind) return std::nullopt;
    web::PermissionRequest asked;
    asked.kinds = {*kind};
    // Here the name is the one the script passed, such as "geolocation", not a GObject type name
    // as for a request.
    asked.engineName = name;
    if (WebKitSecurityOrigin* origin = webkit_permission_state_query_get_security_origin(query)) {
        // The string is newly allocated, so the wrapper owns it; it is null for an opaque origin,
        // and the page then keeps its default.
        if (const glib::String text{webkit_security_origin_to_string(origin)}) asked.page = Url::urlWithString(text.get());
    }
    return asked;
}

std::vector<glib::Connection> answerPermissionRequests(WebKitWebView* view, web::WebView& model) {
    std::vector<glib::Connection> handlers;
    // Both handlers hold the model by reference, so it must outlive the returned connections.
    handlers.push_back(glib::connect(view, "permission-request",
                                     [&model](WebKitWebView* asking, WebKitPermissionRequest* request) -> gboolean {
                                         if (model.engineDecidePermission(permissionRequestFrom(asking, request)))
                                             webkit_permission_request_allow(request);
                                         else
                                             webkit_permission_request_deny(request);
                                         // TRUE ends the signal here; otherwise WebKit's default
                                         // handler would also run, and it denies.
                                         return TRUE;
                                     }));
    handlers.push_back(glib::connect(view, "query-permission-state",
                                     [&model](WebKitWebView*, WebKitPermissionStateQuery* query) -> gboolean {
                                         auto asked = permissionQueryFrom(query);
                                         if (!asked) return FALSE;  // WebKit's own answer
                                         // Only granted or denied is reported, never "prompt",
                                         // because a later request is decided without asking the
                                         // user.
                                         webkit_permission_state_query_finish(
                                             query, model.enginePermits(*asked) ? WEBKIT_PERMISSION_STATE_GRANTED
                                                                                : WEBKIT_PERMISSION_STATE_DENIED);
                                         return TRUE;
                                     }));
    return handlers;
}

} // namespace platform::gtk
