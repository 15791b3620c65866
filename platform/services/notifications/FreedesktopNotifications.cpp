/*
 * Talks to the desktop's notification server over the session bus with asynchronous calls. The
 * first show() queues its content and asks for the bus; onBus() subscribes to the server's signals
 * and asks for its capabilities, and onCapabilities() marks the state ready and flushes the queue
 * through notify(). Later shows go straight to notify(), and onNotified() ties the server's number
 * to our id. onSignal() uses that tie to translate clicks and closings back. The steps share one
 * State, which callbacks hold weakly, so an answer that comes after the backend is gone changes
 * nothing.
 */
#include "platform/services/notifications/FreedesktopNotifications.hpp"

#include "platform/foundation/Log.hpp"
#include "platform/services/Desktop.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>

namespace platform::services {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr int kCallTimeoutMs = 10000;  // not D-Bus's 25 s: a page waits for the answer
// decodeNotification() refuses a button with this id, so the key stands for the notification
// itself alone.
constexpr const char* kDefaultAction = "default";

// Code 2 marks a failure on the desktop's side; a request refused for its content carries code 1
// in the same domain.
Error unavailable(const std::string& why) {
    return Error("loopview.notifications", 2, "The desktop's notification service did not take it: " + why);
}

// The size is passed along, so GLib does not look for a terminating zero; its result is a new
// string that has to be freed with g_free().
std::string escapedMarkup(const std::string& text) {
    char* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
    std::string out(escaped);
    g_free(escaped);
    return out;
}

} // namespace

// Kept apart from the backend so that callbacks can check whether it still lives. The backend
// holds the lasting shared_ptr; a callback locks a weak one while it runs.
struct FreedesktopNotifications::State {
    struct Waiting {
        NotificationContent content;
        Shown done;
    };

    // Not owned. Null once the backend is destroyed, which a callback that still holds the State
    // must check before it reports anything.
    FreedesktopNotifications* owner = nullptr;
    // An owned reference, set by onBus() and kept until the State goes.
    GDBusConnection* bus = nullptr;
    // True from g_bus_get() until onBus(), so that shows in between do not ask for the bus again.
    bool connecting = false;
    bool ready = false;  // the capabilities are known (or could not be)
    bool showsActions = true;
    bool readsMarkup = false;
    std::vector<guint> subscriptions;
    std::deque<Waiting> waiting;
    // Shown notifications: the server's id of each of ours, and ours in the
    // order shown (the oldest goes first when there are too many).
    std::map<std::string, std::uint32_t> serverIds;
    // The activation token the server sends just before a click (ActivationToken).
    std::map<std::uint32_t, std::string> tokens;
    // Holds the same ids as serverIds, each once: onNotified() adds to both and forget() removes
    // from both.
    std::deque<std::string> order;
    // Ids with a Notify on its way: the latest show or withdraw of each (from
    // one counter), so that an answer a later call made stale is told apart.
    struct InFlight {
        // Two quick shows of one id get the numbers 1 and 2, which leaves latest at 2: the answer
        // to call 1 is then stale and the answer to call 2 is not.
        std::uint64_t latest = 0;
        // Answers still awaited. The entry is erased at zero, so the map does not grow with ids
        // used in the past.
        unsigned calls = 0;
    };
    std::map<std::string, InFlight> inFlight;
    std::uint64_t counter = 0;

    ~State() {
        // Unsubscribing needs the connection, so it comes before the reference is given up.
        // Without a bus there are no subscriptions, and the loop does not touch the null pointer.
        for (guint id : subscriptions) g_dbus_connection_signal_unsubscribe(bus, id);
        if (bus) g_object_unref(bus);
    }

    // A linear search is enough, as onNotified() keeps the map to kMaxShown entries. Nullopt means
    // the number is not one of ours.
    std::optional<std::string> ourId(std::uint32_t serverId) const {
        for (const auto& [id, server] : serverIds)
            if (server == serverId) return id;
        return std::nullopt;
    }

    void forget(const std::string& id) {
        serverIds.erase(id);
        order.erase(std::remove(order.begin(), order.end(), id), order.end());
    }

    void close(std::uint32_t serverId) {
        // No callback is given, so a failed close goes unnoticed. NO_AUTO_START keeps the bus from
        // launching a server merely to close something.
        g_dbus_connection_call(bus, kName, kPath, kInterface, "CloseNotification", g_variant_new("(u)", serverId),
                               nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr, nullptr);
    }
};

namespace {

using State = FreedesktopNotifications::State;

// What an asynchronous call's callback gets: the state, if it still lives.
template <class Extra = std::monostate>
struct Pending {
    // Weak, so that a call under way does not keep the State, and with it the bus connection,
    // alive.
    std::weak_ptr<State> state;
    Extra extra{};
};

struct NotifyCall {
    std::string id;
    // The counter's value when the call was sent, compared with InFlight::latest when the answer
    // comes.
    std::uint64_t generation = 0;
    FreedesktopNotifications::Shown done;
};

void onNotified(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the object notify() allocated, so every return below frees it.
    std::unique_ptr<Pending<NotifyCall>> pending(static_cast<Pending<NotifyCall>*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    auto state = pending->state.lock();
    if (!reply) {
        const std::string why = error ? error->message : "no answer";
        g_clear_error(&error);
        if (!state) return;
        // The count goes down only when the entry is found, and the entry goes with its last
        // answer. The id's earlier notification, if one is shown, keeps its place in serverIds.
        if (auto flight = state->inFlight.find(pending->extra.id);
            flight != state->inFlight.end() && --flight->second.calls == 0)
            state->inFlight.erase(flight);
        pending->extra.done(unavailable(why));
        return;
    }
    std::uint32_t serverId = 0;
    g_variant_get(reply, "(u)", &serverId);
    g_variant_unref(reply);
    if (!state) return;
    auto& call = pending->extra;
    auto& flight = state->inFlight[call.id];
    // Worked out before the entry can be erased, since erasing it leaves `flight` dangling.
    const bool stale = flight.latest != call.generation;
    if (--flight.calls == 0) state->inFlight.erase(call.id);
    if (stale) {
        // Withdrawn or shown again while this one was on its way.
        state->close(serverId);
        call.done(std::nullopt);
        return;
    }
    // Dropping the old place first lets an id shown again move to the end of the order without
    // being listed twice.
    state->forget(call.id);
    state->serverIds[call.id] = serverId;
    state->order.push_back(call.id);
    if (state->order.size() > FreedesktopNotifications::kMaxShown) {
        // A copy, because forget() removes the element that front() refers to. With 64 kept, the
        // 65th closes the first.
        const std::string oldest = state->order.front();
        state->close(state->serverIds[oldest]);
        state->forget(oldest);
    }
    call.done(std::nullopt);
}

// Needs state.bus, so it runs only once the state is ready. `state` and `shared` are the same
// object; the shared pointer is there to make the callback's weak one.
void notify(State& state, const std::shared_ptr<State>& shared, const NotificationContent& content,
            FreedesktopNotifications::Shown done) {
    auto& flight = state.inFlight[content.id];
    // One new number serves as the id's latest and as this call's own, which makes earlier calls
    // for the same id stale at once.
    const std::uint64_t generation = flight.latest = ++state.counter;
    ++flight.calls;
    // Zero asks the server for a new notification; any other number names the one to replace.
    std::uint32_t replaces = 0;
    if (auto found = state.serverIds.find(content.id); found != state.serverIds.end()) replaces = found->second;

    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // The notification itself clicked: servers name that action "default".
    g_variant_builder_add(&actions, "s", kDefaultAction);
    // The list is flat, key then label: with one button it reads "default", "", "reply", "Reply".
    // A missing label would shift every pair after it.
    g_variant_builder_add(&actions, "s", "");
    if (state.showsActions) {
        for (const auto& button : content.buttons) {
            g_variant_builder_add(&actions, "s", button.id.c_str());
            g_variant_builder_add(&actions, "s", button.label.c_str());
        }
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    const std::string& appId = Desktop::current().appId();
    // This hint lets the server tie the notification to the app's desktop file.
    if (!appId.empty()) g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(appId.c_str()));
    const char* appName = g_get_application_name();
    const std::string icon = content.icon.empty() ? appId : content.icon;
    const std::string body = state.readsMarkup ? escapedMarkup(content.body) : content.body;

    // Owned by the call from here on; onNotified() deletes it.
    auto* pending = new Pending<NotifyCall>{shared, {content.id, generation, std::move(done)}};
    // g_variant_new() consumes both builders, so they are not cleared here. The final -1 leaves
    // the time on screen to the server.
    g_dbus_connection_call(state.bus, kName, kPath, kInterface, "Notify",
                           g_variant_new("(susssasa{sv}i)", appName ? appName : "", replaces, icon.c_str(),
                                         content.title.c_str(), body.c_str(), &actions, &hints, -1),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, onNotified, pending);
}

// With a failure each waiting show is answered with it; without one each is sent, in the order
// asked.
void flush(const std::shared_ptr<State>& state, const std::optional<std::string>& failure) {
    // Moved out before the loop, so a done() that calls show() again adds to the state's own queue
    // and not to the one being walked.
    auto waiting = std::move(state->waiting);
    state->waiting.clear();
    for (auto& item : waiting) {
        if (failure) item.done(unavailable(*failure));
        else notify(*state, state, item.content, std::move(item.done));
    }
}

void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant* parameters,
              gpointer data) {
    // Only borrowed here: the same Pending serves every signal of its subscription and is freed
    // when that subscription ends.
    auto state = static_cast<Pending<>*>(data)->state.lock();
    if (!state || !state->owner) return;
    // g_variant_get() requires a value that matches its format, so the type is checked along with
    // the name.
    if (g_str_equal(signal, "ActionInvoked") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        std::uint32_t serverId = 0;
        const char* key = nullptr;
        // "&s" lends the text without a copy; it is valid as long as `parameters` is.
        g_variant_get(parameters, "(u&s)", &serverId, &key);
        auto id = state->ourId(serverId);
        if (!id) return;  // another program's, or one we let go
        std::string token;
        if (auto found = state->tokens.find(serverId); found != state->tokens.end()) {
            // Taken out of the map, so a token serves one click and a second click does not reuse
            // it.
            token = std::move(found->second);
            state->tokens.erase(found);
        }
        // "default" becomes the empty action, which stands for the notification itself; a button's
        // key, such as "reply", goes on unchanged.
        state->owner->reportActivation(*id, g_str_equal(key, kDefaultAction) ? "" : key, token);
    } else if (g_str_equal(signal, "ActivationToken") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        std::uint32_t serverId = 0;
        const char* token = nullptr;
        g_variant_get(parameters, "(u&s)", &serverId, &token);
        if (!state->ourId(serverId)) return;
        // A token whose click does not follow would stay here, so a full map is emptied before the
        // next one goes in.
        if (state->tokens.size() >= FreedesktopNotifications::kMaxShown) state->tokens.clear();
        state->tokens[serverId] = token;
    } else if (g_str_equal(signal, "NotificationClosed") && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        std::uint32_t serverId = 0, reason = 0;
        g_variant_get(parameters, "(uu)", &serverId, &reason);
        state->tokens.erase(serverId);
        if (auto id = state->ourId(serverId)) {
            // ourId() returned a copy, so the text outlives the map entry erased here. The
            // backend's own record has to go as well.
            state->forget(*id);
            state->owner->forgetClosed(*id);
        }
    }
}

// Either outcome sets ready and flushes, so waiting shows are not held back by a server that
// cannot answer this question.
void onCapabilities(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending<>> pending(static_cast<Pending<>*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    auto state = pending->state.lock();
    if (!reply) {
        // Notify says what is wrong, when something is; the buttons go along.
        g_clear_error(&error);
        if (state) {
            state->ready = true;
            flush(state, std::nullopt);
        }
        return;
    }
    if (state) {
        GVariantIter* caps = nullptr;
        g_variant_get(reply, "(as)", &caps);
        // A server that did answer has to list "actions" to get buttons, so the default of true is
        // dropped first.
        state->showsActions = false;
        const char* cap = nullptr;
        // The texts are lent from `reply`, which is therefore released only after the loop.
        while (g_variant_iter_next(caps, "&s", &cap)) {
            if (g_str_equal(cap, "actions")) state->showsActions = true;
            if (g_str_equal(cap, "body-markup")) state->readsMarkup = true;
        }
        g_variant_iter_free(caps);
        state->ready = true;
    }
    g_variant_unref(reply);
    // Comes after the flags are set, because notify() reads them for each item.
    if (state) flush(state, std::nullopt);
}

void onBus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending<>> pending(static_cast<Pending<>*>(data));
    GError* error = nullptr;
    // The reference returned here is ours: the State takes it over, or it is released below when
    // the State is gone.
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    auto state = pending->state.lock();
    if (!bus) {
        const std::string why = error ? error->message : "no session bus";
        g_clear_error(&error);
        if (!state) return;
        state->connecting = false;  // the next show tries again
        log::system(log::format("Notifications: cannot reach the session bus: %@", {why}));
        // Runs after `connecting` is cleared, so a done() that shows again can start a new
        // attempt.
        flush(state, why);
        return;
    }
    if (!state) {
        g_object_unref(bus);
        return;
    }
    state->bus = bus;
    state->connecting = false;
    // Subscribed before any Notify is sent, so no click or closing of our notifications comes too
    // early to be heard. Each subscription has a Pending of its own, deleted by the lambda.
    for (const char* signal : {"ActionInvoked", "ActivationToken", "NotificationClosed"}) {
        state->subscriptions.push_back(g_dbus_connection_signal_subscribe(
            bus, kName, kInterface, signal, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onSignal, new Pending<>{state},
            [](gpointer p) { delete static_cast<Pending<>*>(p); }));
    }
    g_dbus_connection_call(bus, kName, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                           G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, onCapabilities, new Pending<>{state});
}

} // namespace

FreedesktopNotifications::FreedesktopNotifications() : state_(std::make_shared<State>()) { state_->owner = this; }

// A callback may hold the State a little longer than this object lives; the null owner tells
// onSignal() to stop.
FreedesktopNotifications::~FreedesktopNotifications() { state_->owner = nullptr; }

void FreedesktopNotifications::show(const NotificationContent& content, Shown done) {
    remember(content);
    if (state_->ready) {
        notify(*state_, state_, content, std::move(done));
        return;
    }
    // Bounds the queue while the bus or the capabilities are awaited: with 16 waiting, the 17th is
    // refused at once.
    if (state_->waiting.size() >= kMaxWaiting) {
        done(unavailable("too many notifications wait for the session bus"));
        return;
    }
    state_->waiting.push_back({content, std::move(done)});
    // What is already under way will flush the queue: onBus() if it fails, otherwise
    // onCapabilities().
    if (state_->connecting || state_->bus) return;
    state_->connecting = true;
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, onBus, new Pending<>{state_});
}

// One id can be on its way, in the queue and on screen, so all three places are looked at and none
// ends the search early.
void FreedesktopNotifications::withdraw(const std::string& id) {
    forget(id);
    // One on its way is closed when its answer comes.
    if (auto flight = state_->inFlight.find(id); flight != state_->inFlight.end()) flight->second.latest = ++state_->counter;
    // One waiting for the bus is not sent; its show is answered (shown, then withdrawn).
    for (auto it = state_->waiting.begin(); it != state_->waiting.end();) {
        if (it->content.id != id) {
            ++it;
            continue;
        }
        auto done = std::move(it->done);
        it = state_->waiting.erase(it);
        done(std::nullopt);
    }
    auto found = state_->serverIds.find(id);
    if (found == state_->serverIds.end()) return;
    // Closing comes before forgetting, since forget() erases the entry `found` points to. The
    // server's NotificationClosed then finds no id of ours and clears only a leftover token.
    state_->close(found->second);
    state_->forget(id);
}

} // namespace platform::services
