#pragma once

// Ownership of what GLib hands out, each with one owner that gives it back
// when it goes: references to objects (Ref), signal handlers with the C++
// callable they run (Connection), the callable of an asynchronous call
// (whenReady), and the strings and errors GLib allocates (String, OwnedError).
// Each holder is one thread's at a time; GObject's reference counts are
// atomic, so copies of a Ref may live on other threads (a transfer's
// cancellable on its worker).

#include <gio/gio.h>

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace platform::glib {

// How a reference-counted type is referenced and given back. GObject types
// take the primary template; a boxed type names its own pair below (or, for a
// type of a library above GLib, beside its use).
template <typename T>
struct RefTraits {
    static T* ref(T* p) { return static_cast<T*>((g_object_ref)(p)); }
    static void unref(T* p) { (g_object_unref)(p); }
};

#define LOOPVIEW_GLIB_BOXED_REF(Type, refFunction, unrefFunction) \
    template <>                                                  \
    struct RefTraits<Type> {                                     \
        static Type* ref(Type* p) { return refFunction(p); }     \
        static void unref(Type* p) { unrefFunction(p); }         \
    }
LOOPVIEW_GLIB_BOXED_REF(GBytes, g_bytes_ref, g_bytes_unref);
LOOPVIEW_GLIB_BOXED_REF(GMainLoop, g_main_loop_ref, g_main_loop_unref);
LOOPVIEW_GLIB_BOXED_REF(GMainContext, g_main_context_ref, g_main_context_unref);
LOOPVIEW_GLIB_BOXED_REF(GDateTime, g_date_time_ref, g_date_time_unref);
LOOPVIEW_GLIB_BOXED_REF(GUri, g_uri_ref, g_uri_unref);
LOOPVIEW_GLIB_BOXED_REF(GSource, g_source_ref, g_source_unref);
// A floating variant (g_variant_new) is taken with sink(); a call's answer
// (transfer full) with adopt().
LOOPVIEW_GLIB_BOXED_REF(GVariant, g_variant_ref, g_variant_unref);
#undef LOOPVIEW_GLIB_BOXED_REF

// One reference to an object. Where it comes from is said at the call:
// adopt(p) takes over a reference the caller was given (a _new or transfer
// full return), retain(p) takes a reference of its own, sink(p) takes a
// floating reference (a new widget) or else a reference of its own. A copy
// takes another reference.
template <typename T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}  // NOLINT: null converts, as for a pointer
    Ref(const Ref& other) : p_(other.p_ ? RefTraits<T>::ref(other.p_) : nullptr) {}
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~Ref() { reset(); }

    T* get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // Hands the reference to the caller (for a call that takes a full one).
    [[nodiscard]] T* release() noexcept { return std::exchange(p_, nullptr); }
    void reset() noexcept {
        if (T* p = std::exchange(p_, nullptr)) RefTraits<T>::unref(p);
    }
    friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.p_ == b.p_; }

    template <typename U>
    friend Ref<U> adopt(U* p) noexcept;

private:
    explicit Ref(T* p) noexcept : p_(p) {}
    T* p_ = nullptr;
};

template <typename T>
[[nodiscard]] Ref<T> adopt(T* p) noexcept {
    return Ref<T>(p);
}

template <typename T>
[[nodiscard]] Ref<T> retain(T* p) {
    return adopt(p ? RefTraits<T>::ref(p) : nullptr);
}

template <typename T>
[[nodiscard]] Ref<T> sink(T* p) {
    return adopt(p ? static_cast<T*>((g_object_ref_sink)(p)) : nullptr);
}

[[nodiscard]] inline Ref<GVariant> sink(GVariant* p) { return adopt(p ? g_variant_ref_sink(p) : nullptr); }

namespace detail {

// Calls a C++ callable from a C callback whose last argument is its data.
template <typename F, typename Method>
struct Trampoline;
template <typename F, typename R, typename... A>
struct Trampoline<F, R (F::*)(A...) const> {
    static R call(A... args, gpointer data) { return (*static_cast<F*>(data))(args...); }
};
template <typename F, typename R, typename... A>
struct Trampoline<F, R (F::*)(A...)> {
    static R call(A... args, gpointer data) { return (*static_cast<F*>(data))(args...); }
};

template <typename F>
gulong connectHeld(gpointer instance, const char* signal, F&& callback, GConnectFlags flags) {
    using Callable = std::decay_t<F>;
    auto* held = new Callable(std::forward<F>(callback));
    const gulong id = g_signal_connect_data(
        instance, signal, reinterpret_cast<GCallback>(&Trampoline<Callable, decltype(&Callable::operator())>::call),
        held, [](gpointer data, GClosure*) { delete static_cast<Callable*>(data); }, flags);
    if (!id) delete held;  // no such signal: GLib kept nothing
    return id;
}

} // namespace detail

// A signal handler that disconnects when it goes. GLib holds the callable
// and deletes it when the handler is disconnected or its instance finalized,
// whichever comes first; a callable running as it is disconnected lives
// until it returns. The instance is watched through a weak reference, so a
// connection may outlive it.
class Connection {
public:
    Connection() noexcept = default;
    Connection(Connection&&) noexcept = default;
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            disconnect();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Connection() { disconnect(); }

    // Connected, and the instance still alive.
    bool connected() const {
        if (!state_) return false;
        GObject* instance = static_cast<GObject*>(g_weak_ref_get(&state_->instance));
        const bool connected = instance && g_signal_handler_is_connected(instance, state_->id);
        if (instance) g_object_unref(instance);
        return connected;
    }
    explicit operator bool() const { return connected(); }

    void disconnect() noexcept {
        if (!state_) return;
        if (auto* instance = static_cast<GObject*>(g_weak_ref_get(&state_->instance))) {
            if (g_signal_handler_is_connected(instance, state_->id)) g_signal_handler_disconnect(instance, state_->id);
            g_object_unref(instance);
        }
        state_.reset();
    }

    template <typename F>
    friend Connection connect(gpointer instance, const char* signal, F&& callback);
    template <typename F>
    friend Connection connectAfter(gpointer instance, const char* signal, F&& callback);

private:
    struct State {
        State(gpointer object, gulong handler) : id(handler) { g_weak_ref_init(&instance, object); }
        ~State() { g_weak_ref_clear(&instance); }
        State(const State&) = delete;
        State& operator=(const State&) = delete;
        mutable GWeakRef instance;
        gulong id;
    };
    Connection(gpointer instance, gulong id) {
        if (id) state_ = std::make_unique<State>(instance, id);
    }
    std::unique_ptr<State> state_;
};

// Connects `callback` to `signal` of the GObject `instance`. The callable
// takes the signal handler's C arguments, the instance first and without
// the trailing data pointer, and returns what the signal wants.
template <typename F>
[[nodiscard]] Connection connect(gpointer instance, const char* signal, F&& callback) {
    return Connection(instance, detail::connectHeld(instance, signal, std::forward<F>(callback), GConnectFlags{}));
}

template <typename F>
[[nodiscard]] Connection connectAfter(gpointer instance, const char* signal, F&& callback) {
    return Connection(instance, detail::connectHeld(instance, signal, std::forward<F>(callback), G_CONNECT_AFTER));
}

// A handler for the instance's whole life: the instance owns the callable
// and deletes it when it is finalized. For a handler on an object that its
// caller does not outlive (a button's click, a controller's events).
template <typename F>
gulong connectForLife(gpointer instance, const char* signal, F&& callback) {
    return detail::connectHeld(instance, signal, std::forward<F>(callback), GConnectFlags{});
}

template <typename F>
gulong connectForLifeAfter(gpointer instance, const char* signal, F&& callback) {
    return detail::connectHeld(instance, signal, std::forward<F>(callback), G_CONNECT_AFTER);
}

// The callback and data of an asynchronous call: the callable runs once, as
// (GObject* source, GAsyncResult* result), and is deleted then. Both go to
// the one call they were made for.
struct ReadyCallback {
    GAsyncReadyCallback callback;
    gpointer data;
};

template <typename F>
[[nodiscard]] ReadyCallback whenReady(F&& callable) {
    using Callable = std::decay_t<F>;
    return {[](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Callable> held(static_cast<Callable*>(data));
                (*held)(source, result);
            },
            new Callable(std::forward<F>(callable))};
}

// A string GLib allocated, given back with g_free.
struct FreeDeleter {
    void operator()(void* p) const noexcept { g_free(p); }
};
using String = std::unique_ptr<char, FreeDeleter>;

// The text of a string GLib allocated, which it frees; null gives "".
inline std::string takeString(char* text) {
    const String held(text);
    return held ? std::string(held.get()) : std::string();
}

// The GError of a call that reports one through a GError** (out()), freed
// with its holder or at the next out().
class OwnedError {
public:
    OwnedError() noexcept = default;
    OwnedError(OwnedError&& other) noexcept : error_(std::exchange(other.error_, nullptr)) {}
    OwnedError& operator=(OwnedError&& other) noexcept {
        if (this != &other) {
            g_clear_error(&error_);
            error_ = std::exchange(other.error_, nullptr);
        }
        return *this;
    }
    ~OwnedError() { g_clear_error(&error_); }

    GError** out() noexcept {
        g_clear_error(&error_);
        return &error_;
    }
    const GError* get() const noexcept { return error_; }
    const GError* operator->() const noexcept { return error_; }
    explicit operator bool() const noexcept { return error_ != nullptr; }
    bool matches(GQuark domain, int code) const noexcept { return g_error_matches(error_, domain, code); }
    // Its message, or `fallback` when there is no error or it has no message.
    std::string message(const char* fallback = "unknown error") const {
        return error_ && error_->message ? error_->message : fallback;
    }

private:
    GError* error_ = nullptr;
};

} // namespace platform::glib
