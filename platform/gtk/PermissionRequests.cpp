#include "platform/gtk/PermissionRequests.hpp"

#include "platform/web/WebView.hpp"

#include <string>

namespace platform::gtk {

web::PermissionRequest permissionRequestFrom(WebKitWebView* view, WebKitPermissionRequest* request) {
    using web::PermissionKind;
    web::PermissionRequest asked;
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
    asked.engineName = name;
    if (WebKitSecurityOrigin* origin = webkit_permission_state_query_get_security_origin(query)) {
        if (char* text = webkit_security_origin_to_string(origin)) {
            asked.page = Url::urlWithString(text);
            g_free(text);
        }
    }
    return asked;
}

namespace {

gboolean onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    auto& model = *static_cast<web::WebView*>(data);
    if (model.engineDecidePermission(permissionRequestFrom(view, request))) webkit_permission_request_allow(request);
    else webkit_permission_request_deny(request);
    return TRUE;
}

gboolean onPermissionQuery(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer data) {
    auto asked = permissionQueryFrom(query);
    if (!asked) return FALSE;  // WebKit's own answer
    const bool granted = static_cast<web::WebView*>(data)->enginePermits(*asked);
    webkit_permission_state_query_finish(query, granted ? WEBKIT_PERMISSION_STATE_GRANTED : WEBKIT_PERMISSION_STATE_DENIED);
    return TRUE;
}

} // namespace

void answerPermissionRequests(WebKitWebView* view, web::WebView& model) {
    g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), &model);
    g_signal_connect(view, "query-permission-state", G_CALLBACK(onPermissionQuery), &model);
}

} // namespace platform::gtk
