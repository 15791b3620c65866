#include "platform/gtk/GtkHost.hpp"

#include "platform/dispatch/MainQueue.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/glib/Ownership.hpp"
#include "platform/gtk/Accessibility.hpp"
#include "platform/gtk/Automation.hpp"
#include "platform/gtk/CookieStore.hpp"
#include "platform/gtk/DesktopServices.hpp"
#include "platform/gtk/FirstPaintWatchdog.hpp"
#include "platform/gtk/ForeignThreadSignals.hpp"
#include "platform/gtk/DesktopFileChooser.hpp"
#include "platform/gtk/FileDrop.hpp"
#include "platform/gtk/GtkDesktop.hpp"
#include "platform/gtk/MainLoopBridge.hpp"
#include "platform/gtk/ProcessClock.hpp"
#include "platform/gtk/Renderer.hpp"
#include "platform/gtk/RenderingChoice.hpp"
#include "platform/gtk/Rotation.hpp"
#include "platform/gtk/SingleInstance.hpp"
#include "platform/gtk/Snapshot.hpp"
#include "platform/gtk/WebContentContext.hpp"
#include "platform/gtk/WebDataFolders.hpp"
#include "platform/gtk/WebKitEngine.hpp"
#include "platform/gtk/WindowIdentity.hpp"
#include "platform/gtk/WindowLifecycle.hpp"
#include "platform/gtk/WindowMirror.hpp"
#include "platform/shell/HeadlessHost.hpp"
#include "platform/services/notifications/ApplicationNotifications.hpp"
#include "platform/shell/InstanceLock.hpp"
#include "platform/shell/OpenedLinks.hpp"
#include "platform/shell/ShellAppDelegate.hpp"
#include "platform/shell/ShellViewController.hpp"
#include "platform/ui/Application.hpp"
#include "platform/web/WebView.hpp"

#include <glib-unix.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <cstdio>
#include <pthread.h>
#include <string>

namespace platform::gtk {
namespace {

constexpr guint kScreenshotSettleMs = 300;  // first paint after the fade
constexpr guint kScreenshotPollMs = 50;
constexpr guint kLoadLimitSeconds = 60;        // --exit-when-loaded gives up after this
constexpr guint kScreenshotLimitSeconds = 20;  // --screenshot gives up after this
constexpr guint kLoadEventPollMs = 20;    // --exit-when-loaded: asks the page for its load event this often
constexpr guint kLoadEventLimitMs = 5000;  // and gives up waiting after this

// One run on the display; callbacks get it as their data. Made, it holds
// what the launch needs: the loop, the engine's context, storage and
// factory, and the window with the renderer in it. run() shows the window and
// turns the loop; the destructor tears the run down, in the order written
// there.
struct Session {
    Session(const shell::HostOptions& hostOptions, DesktopServices& desktopServices, FirstPaintWatchdog* firstPaint,
            SingleInstance* single);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The exit status: the loop's end.
    int run(const std::function<void()>& launch);
    void quit(int exitStatus) {
        status = exitStatus;
        g_main_loop_quit(loop.get());
    }

    shell::HostOptions options;
    glib::Ref<GMainLoop> loop;
    FirstPaintWatchdog* watchdog = nullptr;  // null: the first paint is not watched
    int status = 0;
    bool loaded = false;
    std::optional<double> loadedMs;  // --exit-when-loaded: when the start page finished loading
    bool loadedReported = false;
    // Callbacks that may outlive the run hold this weakly.
    std::shared_ptr<Session*> self = std::make_shared<Session*>(this);
    MainLoopBridge bridge;
    glib::Ref<WebKitWebContext> webContext;          // null: WebKit's default
    glib::Ref<WebKitNetworkSession> networkSession;  // null: WebKit's default
    std::optional<Automation> automation;
    std::optional<Renderer> renderer;
    glib::Ref<GtkWidget> window;
    std::optional<WindowMirror> mirror;  // the page's title, full screen and close; the kept size
    guint signals[4] = {};
};

std::shared_ptr<web::WebView> mainWebView() {
    auto delegate = shell::currentAppDelegate();
    return delegate && delegate->viewController ? delegate->viewController->webView() : nullptr;
}

void unblockHostSignals() {
    // The process entry blocked these for the headless host's watcher thread;
    // here GLib's handlers take them on this thread.
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

gboolean onQuitSignal(gpointer data) {
    static_cast<Session*>(data)->quit(0);
    return G_SOURCE_CONTINUE;
}

gboolean onBackgroundSignal(gpointer) {
    ui::Application::shared().enterBackground();
    return G_SOURCE_CONTINUE;
}

gboolean onForegroundSignal(gpointer) {
    ui::Application::shared().enterForeground();
    return G_SOURCE_CONTINUE;
}

gboolean onKey(Session* session, guint key, GdkModifierType modifiers) {
    if (key == GDK_KEY_Escape)
        return session->renderer->alertCard().chooseCancel() || session->renderer->activateFrontCloseButton();
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(session->window.get()));
    if ((key == GDK_KEY_Tab || key == GDK_KEY_ISO_Left_Tab) && session->renderer->moveFocus(focus)) {
        gtk_window_set_focus_visible(GTK_WINDOW(session->window.get()), TRUE);  // as GTK's own Tab does
        return TRUE;
    }
    if (key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_space || key == GDK_KEY_KP_Space)
        if (activateAccessibleButton(focus)) return TRUE;
    const bool control = (modifiers & GDK_CONTROL_MASK) != 0;
    if (key == GDK_KEY_F5 || (control && (key == GDK_KEY_r || key == GDK_KEY_R))) {
        auto delegate = shell::currentAppDelegate();
        if (!delegate || !delegate->viewController) return FALSE;
        log::output(key == GDK_KEY_F5 ? "Reloading the page (F5)" : "Reloading the page (Ctrl+R)");
        delegate->viewController->reloadPage();
        return TRUE;
    }
    if (!control || (key != GDK_KEY_Left && key != GDK_KEY_Right)) return FALSE;
    const auto current = ui::Device::orientation();
    const auto next = key == GDK_KEY_Left ? rotatedLeft(current) : rotatedRight(current);
    if (ui::Device::rotateTo(next)) session->renderer->sync();  // the window takes the swapped size
    return TRUE;
}

gboolean takeScreenshot(gpointer data) {
    auto* session = static_cast<Session*>(data);
    // The app's own content: without the title bar and shadows that GTK draws
    // itself where the compositor asks it to (Wayland).
    GtkWidget* content = gtk_window_get_child(GTK_WINDOW(session->window.get()));
    if (auto error = writeSnapshotPNG(content ? content : session->window.get(), *session->options.screenshot)) {
        log::system("Cannot write the screenshot: " + error->localizedDescription());
        session->quit(1);
    } else {
        session->quit(0);
    }
    return G_SOURCE_REMOVE;
}

// Waits for the launch view's fade (and any other animation) to have played
// and for the loaded page's first frame: a view that has not painted yet
// would be pictured white.
gboolean waitForStill(gpointer data) {
    auto* session = static_cast<Session*>(data);
    if (!session->renderer->player().idle()) return G_SOURCE_CONTINUE;
    auto view = mainWebView();
    if (!view || !widgetHasPainted(WebKitEngine::widgetFor(*view))) return G_SOURCE_CONTINUE;
    g_timeout_add(kScreenshotSettleMs, takeScreenshot, session);
    return G_SOURCE_REMOVE;
}

gboolean startWaitingForStill(gpointer data) {
    g_timeout_add(kScreenshotPollMs, waitForStill, data);
    return G_SOURCE_REMOVE;
}

gboolean onLoadLimit(gpointer data) {
    auto* session = static_cast<Session*>(data);
    if (!session->loaded) {
        log::system("The start page did not finish loading in time; exiting.");
        session->quit(1);
    }
    return G_SOURCE_REMOVE;
}

gboolean onScreenshotLimit(gpointer data) {
    auto* session = static_cast<Session*>(data);
    log::system(log::format("No screenshot: the start page %@ within %@ s; exiting.",
                            {session->loaded ? "loaded but did not paint" : "did not finish loading",
                             std::to_string(kScreenshotLimitSeconds)}));
    session->quit(1);
    return G_SOURCE_REMOVE;
}

void printLoadedAndQuit(Session& session) {
    if (session.loadedReported) return;
    session.loadedReported = true;
    char text[64];
    std::snprintf(text, sizeof text, "loaded %.1f", session.loadedMs.value_or(-1));
    log::output(text);
    session.quit(0);
}

gboolean onLoadEventLimit(gpointer data) {
    printLoadedAndQuit(*static_cast<Session*>(data));
    return G_SOURCE_REMOVE;
}

void askForLoadEvent(Session& session);

gboolean onLoadEventPoll(gpointer data) {
    askForLoadEvent(*static_cast<Session*>(data));
    return G_SOURCE_REMOVE;
}

// The engine's finished load can come before the page's own load event (a
// page of modules: well over 100 ms before it), and the lines the page's
// load event writes after it. The page is asked until its document is
// complete, which it becomes as its load event fires, in the same task: the
// answer comes after every line that event wrote.
void askForLoadEvent(Session& session) {
    auto view = mainWebView();
    if (!view) {
        printLoadedAndQuit(session);
        return;
    }
    view->evaluateJavaScript("document.readyState", [alive = std::weak_ptr<Session*>(session.self)](
                                                        std::optional<boost::json::value> state, std::optional<Error>) {
        auto self = alive.lock();
        if (!self) return;
        Session& asked = **self;
        if (state && state->is_string() && state->as_string() != "complete") {
            g_timeout_add(kLoadEventPollMs, onLoadEventPoll, &asked);
        } else {
            printLoadedAndQuit(asked);  // complete, or no answer to wait for (another page, an error)
        }
    });
}

// --exit-when-loaded: the time is the engine's, as the bench's yardsticks
// take it; the line and the exit wait for the page's load event, for a
// bounded time (a page busy in a script may never answer).
void reportLoadedAfterLoadEvent(Session& session, std::optional<double> ms) {
    session.loadedMs = ms;
    g_timeout_add(kLoadEventLimitMs, onLoadEventLimit, &session);
    askForLoadEvent(session);
}

void onMainPageLoaded(Session& session) {
    if (session.loaded) return;
    session.loaded = true;
    if (auto view = mainWebView(); view && session.watchdog)
        session.watchdog->startPageLoaded(WebKitEngine::widgetFor(*view));
    if (session.options.exitWhenLoaded) {
        reportLoadedAfterLoadEvent(session, millisecondsSinceProcessStart());
        return;
    }
    if (session.options.screenshot) {
        // The fade starts after the shell's launch delay.
        double delay = 0;
        if (auto delegate = shell::currentAppDelegate(); delegate && delegate->viewController)
            delay = delegate->viewController->configuration().launchDelay;
        g_timeout_add(static_cast<guint>(delay > 0 ? delay * 1000 : 0), startWaitingForStill, &session);
    }
}

// Quirk: JavaScriptCore (in this process for script results) suspends its
// threads with SIGUSR1 and takes over that signal's handler, which would end
// SIGUSR1 as "go to the background" (JSC warns "Overriding existing handler
// for signal 10"). JSConfigureSignalForGC, exported by libjavascriptcoregtk
// but not in its public headers, moves it to a real-time signal nobody uses;
// it must run before JavaScriptCore starts. (The JSC_SIGNAL_FOR_GC variable
// does the same but makes every WebKit process print an "invalid option"
// line.) Drop this when WebKitGTK stops using SIGUSR1 by default.
extern "C" bool JSConfigureSignalForGC(int signal) __attribute__((weak));

void keepUserSignalsFromScriptEngine() {
    if (JSConfigureSignalForGC && JSConfigureSignalForGC(SIGRTMIN + 4)) return;
    log::system("Cannot move JavaScriptCore off SIGUSR1: SIGUSR1 may not reach the app.");
}

// GDK's choice of backend: Wayland unless GDK_BACKEND puts another first.
bool waylandFirst() {
    const char* backend = std::getenv("GDK_BACKEND");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (backend && *backend) return std::string(backend).rfind("wayland", 0) == 0 || std::string(backend) == "*";
    return wayland && *wayland;
}

void announceStartPage() {
    auto delegate = shell::currentAppDelegate();
    auto controller = delegate ? delegate->viewController : nullptr;
    auto page = controller ? controller->resolvedStartPageURL() : std::nullopt;
    log::output("Running in a window; start page " + page.value_or("(none)"));
}

// One storage for all web views of the run, so the web window's pages share
// the main view's (same origin, same local storage). Null: WebKit's default.
WebKitNetworkSession* makeNetworkSession(const shell::HostOptions& options) {
    if (options.webDataDirectory.empty()) return nullptr;
    if (!makeWebDataFolders(options.webDataDirectory, options.webCacheDirectory))
        return webkit_network_session_new_ephemeral();
    const char* cache = options.webCacheDirectory.empty() ? nullptr : options.webCacheDirectory.c_str();
    WebKitNetworkSession* session = webkit_network_session_new(options.webDataDirectory.c_str(), cache);
    // Cookies are kept in memory only unless given a file.
    std::string cookies = options.webDataDirectory + "/cookies.sqlite";
    if (setAsideDamagedCookieStore(cookies))
        webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session), cookies.c_str(),
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return session;
}

} // namespace

int GtkHost::run(const std::function<void()>& launch) {
    // First, so that GTK's start-up overlaps its question to the portal.
    DesktopServices desktopServices;
    keepUserSignalsFromScriptEngine();
    setProgramIdentity(options_);
    if (waylandFirst()) desktopServices.settle(true);
    if (!gtk_init_check()) {
        log::output("Cannot open the display: running headless.");
        routeHostSignalsToBlockedWatcher();
        shell::HeadlessHost headless(options_.instanceFolder);
        shell::OpenedLinks::shared().open(options_.openItems);
        return headless.run(launch);
    }
    unblockHostSignals();
    // Before the first window and web view, which read these.
    const RenderingChoice rendering = applyRenderingChoice(options_);
    std::optional<FirstPaintWatchdog> watchdog;
    if (rendering.watchFirstPaint) watchdog.emplace(rendering.set);

    // A second launch on the same Library folder shows the first one's window
    // and ends before it touches anything.
    std::optional<SingleInstance> single;
    std::optional<shell::InstanceLock> lock;
    if (options_.instanceFolder) {
        single.emplace(shell::instanceBusName(options_.appId, *options_.instanceFolder, options_.instanceFolderIsDefault));
        if (single->claim(options_.openItems) == SingleInstance::Claim::ActivatedTheFirst) {
            log::output("The app is already running on this Library folder: showed its window.");
            return 0;
        }
        if (!shell::takeInstanceLock(*options_.instanceFolder, lock)) return 1;
    }
    // The first page hears what this launch was given, once it has loaded.
    shell::OpenedLinks::shared().open(options_.openItems);

    Session session(options_, desktopServices, watchdog ? &*watchdog : nullptr, single ? &*single : nullptr);
    return session.run(launch);
}

Session::Session(const shell::HostOptions& hostOptions, DesktopServices& desktopServices,
                 FirstPaintWatchdog* firstPaint, SingleInstance* single)
    : options(hostOptions), loop(glib::adopt(g_main_loop_new(nullptr, FALSE))), watchdog(firstPaint) {
    desktopServices.settle();  // the context and the network session start the engine's first processes
    // A WebDriver session drives views of WebKit's default context only.
    if (!options.automation) webContext = glib::adopt(makeWebContentContext(options.webMemoryLimitMiB));
    WebKitEngine::setOptions({options.inspect, webContext.get()});
    networkSession = glib::adopt(makeNetworkSession(options));
    if (options.automation) {
        automation.emplace([] {
            auto view = mainWebView();
            GtkWidget* widget = view ? WebKitEngine::widgetFor(*view) : nullptr;
            return widget ? WEBKIT_WEB_VIEW(widget) : nullptr;
        }, [this] { quit(0); });
    }
    // Under --automation the first web view made is the main web view (the
    // shell makes it before any other); only it is offered to WebDriver, so
    // the web window's views stay outside the session.
    web::WebEngine::setFactory([session = networkSession.get(), automationPending = options.automation](
                                   web::WebView& view) mutable {
        return std::make_unique<WebKitEngine>(view, session, std::exchange(automationPending, false));
    });
    WebKitEngine::setFinishedObserver([this](web::WebView& view) {
        if (mainWebView().get() == &view) onMainPageLoaded(*this);
    });

    renderer.emplace();
    window = glib::sink(gtk_window_new());
    applyWindowIdentity(GTK_WINDOW(window.get()), options);
    // The ready-made plug-ins use this window's desktop while it lives.
    services::Desktop::install(
        std::make_unique<GtkDesktop>(GTK_WINDOW(window.get()), [appId = options.appId] { return appId; }));
    services::FileChooser::install(std::make_unique<DesktopFileChooser>(GTK_WINDOW(window.get())));
    const auto& profile = ui::Device::profile();
    gtk_window_set_resizable(GTK_WINDOW(window.get()), profile.resizable);
    if (profile.resizable)
        gtk_window_set_default_size(GTK_WINDOW(window.get()), static_cast<int>(profile.portraitSize.width),
                                    static_cast<int>(profile.portraitSize.height));
    // Presenting only focuses; a minimised window must come back first. A
    // desktop's activation token lets the compositor give it the focus.
    auto present = [shown = GTK_WINDOW(window.get())](const std::string& activationToken) {
        if (!activationToken.empty()) gtk_window_set_startup_id(shown, activationToken.c_str());
        gtk_window_unminimize(shown);
        gtk_window_present(shown);
    };
    if (single) {
        single->onActivate([present] {
            log::output("Another launch asked for this window.");
            present({});
        });
        single->onOpen([present, links = options.links](std::vector<std::string> items) {
            log::output("Another launch opened " + std::to_string(items.size()) + " item(s) with the app.");
            std::vector<std::string> accepted;
            for (const auto& item : items)
                if (auto url = shell::acceptedOpenItem(item, links)) accepted.push_back(*url);
            present({});
            shell::OpenedLinks::shared().open(accepted);
        });
    }
    // Notifications through the app's registered id when it is the app's
    // own (its default Library folder: the desktop knows the app by it) and
    // GLib can hand them on; else straight to the notification server.
    services::NotificationBackend::setPresenter(present);
    if (single && single->primary() && options.instanceFolderIsDefault &&
        services::ApplicationNotifications::reachTheDesktop(single->primary()))
        services::NotificationBackend::install(std::make_unique<services::ApplicationNotifications>(single->primary()));
    // The desktop profile's window takes the size it had when the app last ended.
    mirror.emplace(GTK_WINDOW(window.get()), options, profile.resizable);
    gtk_window_set_child(GTK_WINDOW(window.get()), renderer->widget());
    glib::connectForLife(window.get(), "close-request", [this](GtkWindow*) -> gboolean {
        quit(0);
        return TRUE;  // the loop's end tears the window down
    });
    GtkEventController* keys = gtk_event_controller_key_new();
    // Capture: the key reaches us before a focused web page.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    glib::connectForLife(keys, "key-pressed",
                         [this](GtkEventControllerKey*, guint key, guint, GdkModifierType modifiers) {
                             return onKey(this, key, modifiers);
                         });
    gtk_widget_add_controller(window.get(), keys);
    acceptFileDrops(
        window.get(),
        [] {
            auto view = mainWebView();
            return view ? WebKitEngine::widgetFor(*view) : nullptr;
        },
        [](const std::string& script) {
            auto view = mainWebView();
            if (!view) return;
            view->evaluateJavaScript(script, [](std::optional<boost::json::value>, std::optional<Error> error) {
                if (error) log::system("Could not tell the page of the dropped files: " + error->localizedDescription());
            });
        });

    signals[0] = g_unix_signal_add(SIGINT, onQuitSignal, this);
    signals[1] = g_unix_signal_add(SIGTERM, onQuitSignal, this);
    signals[2] = g_unix_signal_add(SIGUSR1, onBackgroundSignal, nullptr);
    signals[3] = g_unix_signal_add(SIGUSR2, onForegroundSignal, nullptr);
}

int Session::run(const std::function<void()>& launch) {
    WindowLifecycle lifecycle(GTK_WINDOW(window.get()));
    renderer->sync();  // the device's size before the window first shows
    // The launch (staging, server, first load) runs before the window is
    // shown, so the page load and the window's first frame overlap.
    dispatch::MainQueue::shared().async([&launch, this] {
        launch();
        renderer->sync();
        announceStartPage();
    });
    bridge.drainNow();
    if (options.screenshot) g_timeout_add_seconds(kScreenshotLimitSeconds, onScreenshotLimit, this);
    else if (options.exitWhenLoaded) g_timeout_add_seconds(kLoadLimitSeconds, onLoadLimit, this);
    gtk_window_present(GTK_WINDOW(window.get()));
    g_main_loop_run(loop.get());
    return status;
}

Session::~Session() {
    self.reset();
    // The app is ending: so are its pages, even one busy in a script.
    WebKitEngine::endWebProcesses();

    for (guint source : signals) g_source_remove(source);
    while (g_source_remove_by_user_data(this)) {
    }
    WebKitEngine::setFinishedObserver({});
    services::NotificationBackend::install(nullptr);
    services::NotificationBackend::setPresenter({});
    services::Desktop::install(nullptr);
    services::FileChooser::install(nullptr);
    mirror.reset();  // writes the window's state if a change is unwritten
    gtk_window_destroy(GTK_WINDOW(window.get()));
    window.reset();
    renderer.reset();
    web::WebEngine::setFactory({});
    networkSession.reset();
    WebKitEngine::setOptions({});
    webContext.reset();
    loop.reset();
    // Then, as members: the automation, then the main queue's bridge.
}

} // namespace platform::gtk
