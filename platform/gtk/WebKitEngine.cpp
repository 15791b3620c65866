#include "platform/gtk/WebKitEngine.hpp"

#include "platform/foundation/Json.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/gtk/BridgeScripts.hpp"
#include "platform/gtk/ConsoleScript.hpp"
#include "platform/gtk/MockCaptureDevices.hpp"
#include "platform/gtk/OwnServerCheck.hpp"
#include "platform/gtk/PermissionRequests.hpp"
#include "platform/web/HttpStatusError.hpp"
#include "platform/web/WebView.hpp"

#include <boost/json/value.hpp>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

namespace platform::gtk {
namespace {

WebKitEngine::Options& options() {
    static WebKitEngine::Options o;
    return o;
}

std::function<void(web::WebView&)>& finishedObserver() {
    static std::function<void(web::WebView&)> f;
    return f;
}

web::NavigationType navigationType(WebKitNavigationType type) {
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return web::NavigationType::LinkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return web::NavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return web::NavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return web::NavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return web::NavigationType::FormResubmitted;
    default: return web::NavigationType::Other;
    }
}

Error errorFrom(const GError* error, const char* fallbackDomain) {
    if (!error) return Error(fallbackDomain, 0, "unknown error");
    return Error(g_quark_to_string(error->domain), error->code, error->message ? error->message : "");
}

void evaluationDone(GObject* source, GAsyncResult* result, const web::EvaluationCompletion& completion) {
    glib::OwnedError error;
    const auto value =
        glib::adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
    std::optional<boost::json::value> parsed;
    std::optional<Error> failure;
    if (error) {
        failure = errorFrom(error.get(), "WebKitJavascriptError");
    } else if (value) {
        // undefined (and what JSON cannot express) has no JSON text: no result.
        if (const glib::String json{jsc_value_to_json(value.get(), 0)}) {
            if (auto read = parseJson(json.get(), true)) parsed = std::move(*read);
        }
    }
    if (completion) completion(std::move(parsed), std::move(failure));
}

// The model's hold on a decision it has yet to answer. One it drops
// unanswered is refused: WebKit takes the end of an undecided decision for
// a "use".
class HeldDecision {
public:
    explicit HeldDecision(WebKitPolicyDecision* decision) : decision_(glib::retain(decision)) {}
    ~HeldDecision() {
        if (decision_) webkit_policy_decision_ignore(decision_.get());
    }
    HeldDecision(const HeldDecision&) = delete;
    HeldDecision& operator=(const HeldDecision&) = delete;

    WebKitPolicyDecision* get() const { return decision_.get(); }
    // Answered (or to be answered by the signal's handler): the hold ends.
    void answered() { decision_.reset(); }

private:
    glib::Ref<WebKitPolicyDecision> decision_;
};

} // namespace

void WebKitEngine::setOptions(Options o) { options() = o; }
void WebKitEngine::setFinishedObserver(std::function<void(web::WebView&)> observer) {
    finishedObserver() = std::move(observer);
}

WebKitEngine::WebKitEngine(web::WebView& view, WebKitNetworkSession* session, bool automationControlled)
    : view_(view), answers_([this](web::PageCall call, const std::string& label, const std::string& arguments) {
          WebEngine::sendToPage(call, label, arguments);
      }) {
    content_ = glib::adopt(webkit_user_content_manager_new());
    const auto settings = glib::adopt(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(), options().developerExtras);
    applyMockCaptureSwitch(settings.get());
    // A view a WebDriver session drives loads through the session's own
    // (ephemeral) network session.
    if (automationControlled) session = webkit_web_context_get_network_session_for_automation(webkit_web_context_get_default());
    WebKitWebContext* context = automationControlled ? nullptr : options().context;
    webView_ = glib::sink(WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content_.get(), "settings", settings.get(),
                     "network-session", session, "is-controlled-by-automation", automationControlled ? TRUE : FALSE,
                     "web-context", context, nullptr)));
    loads_ = std::make_unique<LoadWhenShown>(widget());
    gtk_widget_add_css_class(widget(), "lv-webkit");
    WebKitWebView* webView = webView_.get();
    handlers_.push_back(glib::connect(webView, "decide-policy",
                                      [this](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
                                          return onDecidePolicy(decision, type);
                                      }));
    handlers_.push_back(glib::connect(webView, "load-changed",
                                      [this](WebKitWebView*, WebKitLoadEvent event) { onLoadChanged(event); }));
    handlers_.push_back(glib::connect(webView, "load-failed",
                                      [this](WebKitWebView*, WebKitLoadEvent, char* failingUri, GError* error) {
                                          return onLoadFailed(failingUri, error);
                                      }));
    handlers_.push_back(glib::connect(webView, "script-dialog", [this](WebKitWebView*, WebKitScriptDialog* dialog) {
        return onScriptDialog(dialog);
    }));
    handlers_.push_back(glib::connect(webView, "web-process-terminated",
                                      [this](WebKitWebView*, WebKitWebProcessTerminationReason reason) {
                                          onWebProcessTerminated(reason);
                                      }));
    for (auto& handler : answerPermissionRequests(webView, view_)) handlers_.push_back(std::move(handler));
    liveEngines().push_back(this);
}

WebKitEngine::~WebKitEngine() {
    g_cancellable_cancel(ended_.get());
    std::erase(liveEngines(), this);
    cancelTimeout();
    loads_.reset();
    handlers_.clear();
    if (gtk_widget_get_parent(widget())) gtk_widget_unparent(widget());
}

GtkWidget* WebKitEngine::widgetFor(web::WebView& view) {
    auto* engine = dynamic_cast<WebKitEngine*>(&view.engine());
    return engine ? engine->widget() : nullptr;
}

void WebKitEngine::loadRequest(const web::URLRequest& request) {
    if (!request.URL()) {
        view_.engineDidFail(Error("WebKitNetworkError", WEBKIT_NETWORK_ERROR_FAILED, "The request has no URL."));
        return;
    }
    // WebKitGTK requests carry neither a cache policy nor a timeout. The
    // policy goes out as the Cache-Control directive WebKit's disk cache
    // honours (see cacheControlDirective for what it cannot say); the timeout
    // is kept here, from the moment the load starts until its response arrives.
    cancelTimeout();
    const unsigned generation = ++loadGeneration_;
    auto issue = [this, uri = request.URL()->absoluteString(),
                  directive = std::string(web::cacheControlDirective(request.cachePolicy())),
                  timeout = request.timeoutInterval()] {
        const auto uriRequest = glib::adopt(webkit_uri_request_new(uri.c_str()));
        if (!directive.empty()) {
            if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(uriRequest.get())) {
                soup_message_headers_replace(headers, "Cache-Control", directive.c_str());
                if (directive == "no-cache") soup_message_headers_replace(headers, "Pragma", "no-cache");
            }
        }
        startTimeout(timeout);
        webkit_web_view_load_request(webView_.get(), uriRequest.get());
    };
    if (request.cachePolicy() == web::URLRequestCachePolicy::UseProtocolCachePolicy) {
        loads_->start(std::move(issue));
        return;
    }
    // The web process's memory cache answers before the disk cache and reads
    // no request header: it is emptied first, so that the directive decides.
    loads_->cancel();
    clearCaches(WEBKIT_WEBSITE_DATA_MEMORY_CACHE, [this, ended = ended_, generation, issue = std::move(issue)]() mutable {
        if (gone(ended) || generation != loadGeneration_) return;  // gone, or another load or a stop came
        loads_->start(std::move(issue));
    });
}

void WebKitEngine::startTimeout(double seconds) {
    cancelTimeout();
    timedOut_ = false;
    if (!(seconds > 0) || seconds > 24 * 3600.0) return;  // none, or not one a person waits for
    timeout_ = g_timeout_add(static_cast<guint>(seconds * 1000), onTimeout, this);
}

void WebKitEngine::cancelTimeout() {
    if (timeout_) g_source_remove(timeout_);
    timeout_ = 0;
}

// No answer within the request's timeout: the load stops and fails with a
// timeout error rather than the cancellation the stop itself reports.
gboolean WebKitEngine::onTimeout(gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    self->timeout_ = 0;
    self->timedOut_ = true;
    webkit_web_view_stop_loading(self->webView_.get());
    return G_SOURCE_REMOVE;
}

void WebKitEngine::loadHTMLString(const std::string& html, const std::optional<Url>& baseURL) {
    cancelTimeout();
    ++loadGeneration_;
    loads_->start([this, html, base = baseURL ? baseURL->absoluteString() : std::string()] {
        webkit_web_view_load_html(webView_.get(), html.c_str(), base.empty() ? nullptr : base.c_str());
    });
}

void WebKitEngine::evaluateJavaScript(const std::string& script, web::EvaluationCompletion completion) {
    // The answer channel holds its replies back until the script has run.
    answers_.evaluationStarted();
    const auto ready = glib::whenReady([this, ended = ended_, completion = std::move(completion)](GObject* source,
                                                                                                GAsyncResult* result) {
        evaluationDone(source, result, completion);
        if (!gone(ended)) answers_.evaluated();
    });
    webkit_web_view_evaluate_javascript(webView_.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, ready.callback, ready.data);
}

void WebKitEngine::stopLoading() {
    cancelTimeout();
    ++loadGeneration_;
    loads_->cancel();
    webkit_web_view_stop_loading(webView_.get());
}

void WebKitEngine::removeCachedResponses(std::function<void()> done) {
    clearCaches(static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE),
                std::move(done));
}

void WebKitEngine::clearCaches(WebKitWebsiteDataTypes types, std::function<void()> done) {
    WebKitNetworkSession* session = webkit_web_view_get_network_session(webView_.get());
    WebKitWebsiteDataManager* manager = session ? webkit_network_session_get_website_data_manager(session) : nullptr;
    if (!manager) {
        done();
        return;
    }
    const auto ready = glib::whenReady([done = std::move(done)](GObject* source, GAsyncResult* result) {
        glib::OwnedError error;
        if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, error.out()))
            log::system("Cannot empty the web cache: " + error.message());
        done();
    });
    webkit_website_data_manager_clear(manager, types, 0, nullptr, ready.callback, ready.data);
}

bool WebKitEngine::reload() {
    webkit_web_view_reload(webView_.get());
    return true;
}

void WebKitEngine::addUserScriptAtDocumentStart(const std::string& source) {
    userScripts_.push_back(source);
    installScripts();
}

void WebKitEngine::addScriptMessageHandler(const std::string& name) {
    if (std::find(handlerNames_.begin(), handlerNames_.end(), name) != handlerNames_.end()) return;
    handlerNames_.push_back(name);
    registerRelay();
    registerAnswers();
    installScripts();
}

void WebKitEngine::sendToPage(web::PageCall call, const std::string& label, const std::string& arguments) {
    if (answersRegistered_) answers_.send(call, label, arguments);
    else WebEngine::sendToPage(call, label, arguments);
}

void WebKitEngine::setScriptMessagePages(const std::vector<std::string>& urlPrefixes) {
    handlerPages_ = urlPrefixes;
    installScripts();
}

void WebKitEngine::captureConsole() {
    if (captureConsole_) return;
    captureConsole_ = true;
    registerRelay();
    installScripts();
}

void WebKitEngine::registerRelay() {
    if (relayRegistered_) return;
    handlers_.push_back(glib::connect(content_.get(),
                                      (std::string("script-message-received::") + bridge::kRelayHandler).c_str(),
                                      [this](WebKitUserContentManager*, JSCValue* value) { onRelayMessage(value); }));
    relayRegistered_ = webkit_user_content_manager_register_script_message_handler(content_.get(), bridge::kRelayHandler,
                                                                                   bridge::kWorld);
    if (!relayRegistered_) log::system("WebKitEngine: cannot register the script message relay.");
}

void WebKitEngine::registerAnswers() {
    if (answersRegistered_) return;
    handlers_.push_back(glib::connect(
        content_.get(), (std::string("script-message-with-reply-received::") + bridge::kAnswerHandler).c_str(),
        [this](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply) -> gboolean {
            answers_.wait(value, reply);
            return TRUE;
        }));
    answersRegistered_ = webkit_user_content_manager_register_script_message_handler_with_reply(
        content_.get(), bridge::kAnswerHandler, bridge::kWorld);
    // Without it answers are evaluated in the page, as engines without a channel do.
    if (!answersRegistered_) log::system("WebKitEngine: cannot register the answer handler; answers are evaluated.");
}

// User scripts apply to documents loaded from now on, in the order added: the
// stand-ins and the relay come first so the shell's layer finds them.
void WebKitEngine::installScripts() {
    webkit_user_content_manager_remove_all_scripts(content_.get());
    auto add = [this](const std::string& source, const char* world) {
        WebKitUserScript* script =
            world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
                  : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content_.get(), script);
        webkit_user_script_unref(script);
    };
    // The console reports come first, so they see the page's first errors.
    if (captureConsole_) add(console::pageWorldSource(), nullptr);
    if (!handlerNames_.empty()) add(bridge::pageWorldPrelude(handlerNames_, handlerPages_), nullptr);
    if (captureConsole_ || !handlerNames_.empty()) add(bridge::relaySource(handlerNames_.empty() ? std::vector<std::string>() : handlerPages_), bridge::kWorld);
    for (const auto& source : userScripts_) add(source, nullptr);
}

namespace {

// Main-frame loads of these always come to a response decision, which says
// whether it is the main frame's (about:blank and about:srcdoc bring nothing
// that is not the page's own). Other schemes show nothing in any frame.
bool answeredByResponse(const char* uri) {
    if (!uri) return false;
    const std::string_view text(uri);
    if (text == "about:blank" || text == "about:srcdoc") return true;
    auto colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(text.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https" || scheme == "file" || scheme == "data" || scheme == "blob";
}

} // namespace

gboolean WebKitEngine::onDecidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return decideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    WebKitNavigationAction* navigation =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    web::NavigationAction action;
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(navigation));
    action.request = web::URLRequest(uri ? Url::urlWithString(uri) : std::nullopt);
    // A navigation action does not say which frame it is for. One that a
    // response decision will follow is asked as a sub-frame's here and, if it
    // is the main frame's, again at its response, before anything of it is
    // shown; the rest is asked as the main frame's (the stricter rule).
    action.targetsMainFrame = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !answeredByResponse(uri);
    action.navigationType = navigationType(webkit_navigation_action_get_navigation_type(navigation));
    auto held = std::make_shared<HeldDecision>(decision);
    view_.engineDecidePolicy(action, [held](web::NavigationActionPolicy policy) {
        if (policy == web::NavigationActionPolicy::Allow) webkit_policy_decision_use(held->get());
        else webkit_policy_decision_ignore(held->get());
        held->answered();
    });
    return TRUE;
}

gboolean WebKitEngine::decideResponse(WebKitResponsePolicyDecision* decision) {
    // Sub-frames were asked at their navigation action.
    if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return FALSE;
    mainFrameAsked_ = true;
    // The response has come: the request's timeout is over (the commit can
    // wait for the first bytes of the body).
    cancelTimeout();
    // Another program's page on our own origin ends as a failed load.
    if (refuseForeignMainDocument(WEBKIT_POLICY_DECISION(decision))) return TRUE;
    web::NavigationAction action;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
    action.request = web::URLRequest(uri ? Url::urlWithString(uri) : std::nullopt);
    action.targetsMainFrame = true;
    struct Pending {
        bool asking = true;
        std::optional<web::NavigationActionPolicy> policy;
    };
    auto pending = std::make_shared<Pending>();
    auto held = std::make_shared<HeldDecision>(WEBKIT_POLICY_DECISION(decision));
    view_.engineDecidePolicy(action, [this, ended = ended_, pending, held](web::NavigationActionPolicy policy) {
        if (pending->asking) {
            pending->policy = policy;
            held->answered();  // below, while the signal is handled
            return;
        }
        // Decided later: what WebKit would do by itself, or refused.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(held->get());
        if (policy == web::NavigationActionPolicy::Allow && !gone(ended) && refuseHttpErrorDocument(response)) {
            held->answered();
            return;
        }
        if (policy == web::NavigationActionPolicy::Allow && webkit_response_policy_decision_is_mime_type_supported(response))
            webkit_policy_decision_use(held->get());
        else {
            if (policy != web::NavigationActionPolicy::Allow && !gone(ended)) refusedMainResponse_ = true;
            webkit_policy_decision_ignore(held->get());
        }
        held->answered();
    });
    pending->asking = false;
    if (!pending->policy) return TRUE;
    if (*pending->policy == web::NavigationActionPolicy::Allow) {
        // else WebKit's own handling of what it can show
        return refuseHttpErrorDocument(decision) ? TRUE : FALSE;
    }
    refusedMainResponse_ = true;
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
}

bool WebKitEngine::refuseHttpErrorDocument(WebKitResponsePolicyDecision* decision) {
    if (!failsOnHttpErrors_) return false;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    const int status = response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
    if (!web::isHttpErrorStatus(status)) return false;
    const char* uri = webkit_uri_response_get_uri(response);
    httpError_ = web::httpStatusError(status, uri ? uri : "");
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return true;
}

std::optional<Error> WebKitEngine::takeHttpError(const GError* error) {
    if (!httpError_ || !g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return std::nullopt;
    return std::exchange(httpError_, std::nullopt);
}

void WebKitEngine::onLoadChanged(WebKitLoadEvent event) {
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        loadFailed_ = false;
        refusedMainResponse_ = false;
        mainFrameAsked_ = false;
        httpError_.reset();
        timedOut_ = false;
        view_.engineDidStart();
        break;
    case WEBKIT_LOAD_COMMITTED: {
        cancelTimeout();
        const char* uri = webkit_web_view_get_uri(webView_.get());
        view_.engineDidCommit(uri ? Url::urlWithString(uri) : std::nullopt);
        break;
    }
    case WEBKIT_LOAD_FINISHED:
        if (loadFailed_) break;
        view_.engineDidFinish();
        if (auto observer = finishedObserver()) observer(view_);
        break;
    default: break;
    }
}

gboolean WebKitEngine::onLoadFailed(const char* failingUri, GError* error) {
    loadFailed_ = true;
    cancelTimeout();
    if (std::exchange(timedOut_, false)) {
        view_.engineDidFail(Error("WebKitNetworkError", WEBKIT_NETWORK_ERROR_FAILED, "The request timed out."));
        return TRUE;
    }
    if (auto httpError = takeHttpError(error)) {
        view_.engineDidFail(*httpError);
        return TRUE;
    }
    // The end of a main-frame load refused at its response: no failure, the
    // page shown stays.
    if (refusedMainResponse_ &&
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
        refusedMainResponse_ = false;
        view_.engineDidCancel();
        return TRUE;
    }
    Error failure = errorFrom(error, "WebKitNetworkError");
    if (mainFrameAsked_) {
        view_.engineDidFail(failure);
        return TRUE;  // no WebKit error page: the shell has its own
    }
    // Failed before its response (an unreachable host): the main frame's
    // question comes now, so a navigation it refuses is no failure either.
    mainFrameAsked_ = true;
    web::NavigationAction action;
    action.request = web::URLRequest(failingUri ? Url::urlWithString(failingUri) : std::nullopt);
    action.targetsMainFrame = true;
    view_.engineDecidePolicy(action, [this, ended = ended_, failure](web::NavigationActionPolicy policy) {
        if (gone(ended)) return;
        if (policy == web::NavigationActionPolicy::Allow) view_.engineDidFail(failure);
        else view_.engineDidCancel();
    });
    return TRUE;
}

// Answered here and at once when the model says the view shows no dialogs;
// returning TRUE keeps WebKit from showing its own.
gboolean WebKitEngine::onScriptDialog(WebKitScriptDialog* dialog) {
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    web::ScriptDialogKind kind = web::ScriptDialogKind::Alert;
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) kind = web::ScriptDialogKind::Confirm;
    else if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) kind = web::ScriptDialogKind::Prompt;
    else if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) kind = web::ScriptDialogKind::BeforeUnload;
    const auto answer = view_.engineRunScriptDialog(kind);
    if (!answer) return FALSE;
    if (kind == web::ScriptDialogKind::Confirm || kind == web::ScriptDialogKind::BeforeUnload)
        webkit_script_dialog_confirm_set_confirmed(dialog, answer->confirmed);
    // A prompt whose text is never set answers null.
    if (kind == web::ScriptDialogKind::Prompt && answer->text)
        webkit_script_dialog_prompt_set_text(dialog, answer->text->c_str());
    return TRUE;
}

// The relay's members are read one by one: a whole-object JSON round trip
// would write out and parse again every byte of a big argument, twice.
void WebKitEngine::onRelayMessage(JSCValue* value) {
    if (!jsc_value_is_object(value)) return;
    auto member = [value](const char* name) { return glib::adopt(jsc_value_object_get_property(value, name)); };
    auto text = [&member](const char* name) -> std::optional<std::string> {
        auto held = member(name);
        if (!held || !jsc_value_is_string(held.get())) return std::nullopt;
        const glib::String chars{jsc_value_to_string(held.get())};
        return chars ? std::optional<std::string>(chars.get()) : std::nullopt;
    };
    auto detail = text("detail");
    if (!detail) return;
    auto top = member("top");
    const bool isTop = top && jsc_value_is_boolean(top.get()) && jsc_value_to_boolean(top.get());
    auto relayed = bridge::decodeRelayed(std::move(*detail), text("url"), isTop);
    if (!relayed) return;
    auto active = member("active");
    relayed->active = active && jsc_value_is_boolean(active.get()) && jsc_value_to_boolean(active.get());
    receiveRelayed(std::move(*relayed));
}

// What the relay of our own world posted.
void WebKitEngine::receiveRelayed(bridge::RelayedMessage relayed) {
    const std::string& name = relayed.name;
    std::string& body = relayed.bodyJson;

    std::optional<Url> frameURL = relayed.url ? Url::urlWithString(*relayed.url) : std::nullopt;
    const bool isMainFrame = relayed.top;

    if (name == bridge::kConsoleName) {
        // Any frame can send this name; the view's handler judges the sender.
        if (!captureConsole_) return;
        auto message = web::decodeConsoleMessage(body);
        if (!message) return;
        message->frameURL = std::move(frameURL);
        message->isMainFrame = isMainFrame;
        view_.engineDidReceiveConsoleMessage(*message);
        return;
    }
    if (std::find(handlerNames_.begin(), handlerNames_.end(), name) == handlerNames_.end()) return;
    web::ScriptMessage message;
    message.name = name;
    message.bodyJson = std::move(body);
    message.frameURL = std::move(frameURL);
    message.isMainFrame = isMainFrame;
    message.userActivation = relayed.active;
    view_.engineDidReceiveScriptMessage(message);
}

} // namespace platform::gtk
