#pragma once

#include "platform/glib/Ownership.hpp"
#include "platform/web/EnginePermissions.hpp"

#include <webkit/webkit.h>

#include <optional>
#include <vector>

namespace platform::web {
class WebView;
}

namespace platform::gtk {

// What a WebKit permission request asks for, as the model's request; the
// page is the one the view shows. A kind the model has no name for (screen
// capture, installing media plug-ins, one a later WebKit adds) comes with
// no kinds and its type's name, so it is denied.
web::PermissionRequest permissionRequestFrom(WebKitWebView* view, WebKitPermissionRequest* request);
// What a page's navigator.permissions.query asks, with the asking frame's
// origin as the page; absent for a permission no request of ours answers.
std::optional<web::PermissionRequest> permissionQueryFrom(WebKitPermissionStateQuery* query);

// Answers the view's "permission-request" and "query-permission-state"
// signals through the model's decision (WebView::engineDecidePermission,
// enginePermits), at once; WebKit asks nobody else. The handlers last as
// long as the connections.
[[nodiscard]] std::vector<glib::Connection> answerPermissionRequests(WebKitWebView* view, web::WebView& model);

} // namespace platform::gtk
