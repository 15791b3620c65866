/*
 * Polls the main web view after its page has loaded and, if no frame appears before a deadline,
 * replaces the process with a fresh run of the same program. startPageLoaded arms a timer, and
 * onPoll either ends the watch at the first painted frame or calls giveUp when the time is over.
 * giveUp rebuilds the user's environment and arguments and executes the program again. Each way it
 * can fail leaves the current run going, with the watch ended.
 */
#include "platform/gtk/FirstPaintWatchdog.hpp"

#include "platform/foundation/Log.hpp"
#include "platform/gtk/RenderingChoice.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

extern char** environ;

namespace platform::gtk {
namespace {

constexpr guint kPollMs = 100;
constexpr const char* kSimulateBlank = "LOOPVIEW_SIMULATE_BLANK_WINDOW";

// The kernel gives the arguments separated by NUL bytes, hence the copy by length. "app\0--x\0"
// has 8 bytes: the cuts fall at 3 and 7, start then reaches 8 and the loop ends, so the final NUL
// adds no empty argument. Empty arguments in between are kept.
std::vector<std::string> ownArguments() {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents("/proc/self/cmdline", &contents, &length, nullptr)) return {};
    const glib::String held(contents);
    const std::string all(contents, length);
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = all.find('\0', start);
        arguments.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return arguments;
}

// The environment the user started us with: without the variables this run
// set itself (where they still hold our value) and without the simulation.
std::vector<std::string> userEnvironment(const std::vector<std::pair<std::string, std::string>>& ours) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        const std::string name = text.substr(0, equals);
        if (name == kSimulateBlank || name == kRelaunchedVariable) continue;
        bool mine = false;
        // The value must match as well as the name: a variable that has been changed since this
        // run set it is passed on.
        for (const auto& [ourName, ourValue] : ours)
            if (name == ourName && equals != std::string::npos && text.substr(equals + 1) == ourValue) mine = true;
        if (!mine) entries.push_back(text);
    }
    return entries;
}

// Checking for '=' right after the name keeps a search for "A" from matching "AB=1". An entry "A="
// gives an empty string, which differs from nullopt for an unset name.
std::optional<std::string> lookIn(const std::vector<std::string>& entries, const std::string& name) {
    for (const auto& entry : entries)
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    return std::nullopt;
}

// The new image must not inherit the server's socket, the instance lock or
// the bus connection: they are this run's and end with it.
void closeOnExec() {
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return;
    const int own = dirfd(fds);
    while (dirent* entry = readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        // The descriptors are marked, not closed, because the app still needs them if execve
        // fails. "." and ".." convert to 0 and drop out with the standard streams, and the
        // directory's own descriptor is closed below.
        if (fd > STDERR_FILENO && fd != own) fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    }
    closedir(fds);
}

} // namespace

// Snapshots the widget's current content into a render node without drawing to the screen. No
// size, no node or an empty node all count as not painted.
bool widgetHasPainted(GtkWidget* widget) {
    const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    if (width <= 0 || height <= 0) return false;
    GskRenderNode* node = nullptr;
    {
        const auto paintable = glib::adopt(gtk_widget_paintable_new(widget));
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable.get(), GDK_SNAPSHOT(snapshot), width, height);
        node = gtk_snapshot_free_to_node(snapshot);
    }
    if (!node) return false;
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(node, &bounds);
    gsk_render_node_unref(node);
    return bounds.size.width > 0 && bounds.size.height > 0;
}

FirstPaintWatchdog::FirstPaintWatchdog(std::vector<std::pair<std::string, std::string>> ours)
    : ours_(std::move(ours)) {
    const char* simulate = std::getenv(kSimulateBlank);
    simulateBlank_ = simulate && std::strcmp(simulate, "1") == 0;
}

FirstPaintWatchdog::~FirstPaintWatchdog() {
    if (poll_) g_source_remove(poll_);
}

void FirstPaintWatchdog::startPageLoaded(GtkWidget* webView) {
    // A null view leaves started_ false, so a later call can still start the watch.
    if (started_ || !webView) return;
    started_ = true;
    view_ = glib::retain(webView);
    lastPoll_ = g_get_monotonic_time();
    deadline_ = lastPoll_ + static_cast<gint64>(kLimitSeconds) * G_USEC_PER_SEC;
    poll_ = g_timeout_add(kPollMs, onPoll, this);
}

gboolean FirstPaintWatchdog::onPoll(gpointer data) {
    auto* self = static_cast<FirstPaintWatchdog*>(data);
    const gint64 now = g_get_monotonic_time();
    // A hidden or minimised window paints nothing, rightly: that time does not count.
    GtkWidget* view = self->view_.get();
    // The whole time since the last poll is added: a view unmapped at each poll moves its deadline
    // on by as much as the clock advances and cannot run out of time.
    if (!gtk_widget_get_mapped(view)) self->deadline_ += now - self->lastPoll_;
    self->lastPoll_ = now;
    if (!self->simulateBlank_ && gtk_widget_get_mapped(view) && widgetHasPainted(view)) {
        // The source ends with this return, so its id is cleared first, else the destructor would
        // remove a source that is gone.
        self->poll_ = 0;
        self->view_.reset();
        return G_SOURCE_REMOVE;
    }
    if (now < self->deadline_) return G_SOURCE_CONTINUE;
    self->poll_ = 0;
    self->giveUp();
    return G_SOURCE_REMOVE;
}

void FirstPaintWatchdog::giveUp() {
    view_.reset();
    auto environment = userEnvironment(ours_);
    // The choice is made against the rebuilt environment, not the live one, which still holds the
    // variables this run set.
    const auto safe = chooseRendering(shell::RenderingPolicy::Safe, {}, [&environment](const std::string& name) {
        return lookIn(environment, name);
    }, false);
    const std::string limit = std::to_string(kLimitSeconds);
    if (safe.set.empty()) {
        log::system("The start page did not paint within " + limit +
                    " s of its load; the safe rendering settings are in place already, so the app goes on.");
        return;
    }
    std::string settings;
    for (const auto& [name, value] : safe.set) settings += (settings.empty() ? "" : " ") + name + "=" + value;
    log::system("The start page did not paint within " + limit + " s of its load; relaunching once with " + settings +
                " (--rendering native keeps the engines' own choice).");
    // Only this marker is added; the settings in the log line are not put into the environment
    // here. It must come before envp is filled, since growing the vector could move the strings
    // whose addresses envp holds.
    environment.push_back(std::string(kRelaunchedVariable) + "=1");
    auto arguments = ownArguments();
    if (arguments.empty()) {
        log::system("Cannot relaunch: the command line is not readable; the app goes on.");
        return;
    }
    std::vector<char*> argv, envp;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    log::flush();  // the lines so far, before this image goes
    std::fflush(stdout);
    std::fflush(stderr);
    closeOnExec();
    // On success this does not return and no destructor runs, hence the flushes above. The lines
    // after it are reached on failure only.
    execve("/proc/self/exe", argv.data(), envp.data());
    log::system(std::string("Cannot relaunch: ") + std::strerror(errno) + "; the app goes on.");
}

} // namespace platform::gtk
