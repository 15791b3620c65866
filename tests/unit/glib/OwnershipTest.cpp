/*
 * Checks the GLib ownership wrappers by observing real objects: reference counts and weak
 * references for Ref, and the use count of a captured shared_ptr for callables. The signal tests
 * connect lambdas to the "activate" signal of a GSimpleAction and fire it with g_action_activate.
 * Other tests cover a callback for an asynchronous task and the holders of strings and errors. All
 * of them run under a fixture that makes GLib warnings and criticals fatal, so an unbalanced
 * release stops the run.
 */
#include "platform/glib/Ownership.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace platform::glib;

namespace {

// A GLib critical (a handler disconnected twice, an unref too many) fails the
// test instead of being printed and passed over.
class Ownership : public ::testing::Test {
protected:
    // The mask is process-wide and this call replaces it whole, so G_LOG_FATAL_MASK is or-ed in to
    // keep the levels GLib treats as fatal by default. The call returns the earlier mask, which
    // TearDown puts back.
    void SetUp() override { previous_ = g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_FATAL_MASK)); }
    void TearDown() override { g_log_set_always_fatal(previous_); }

private:
    GLogLevelFlags previous_{};
};

// Reads the count field directly, so the object must still be alive and no other thread may be
// changing its count.
unsigned refCount(gpointer object) { return G_OBJECT(object)->ref_count; }

// Whether an object has been finalized, without holding it.
class Watch {
public:
    explicit Watch(gpointer object) { g_weak_ref_init(&ref_, object); }
    ~Watch() { g_weak_ref_clear(&ref_); }
    // g_weak_ref_get returns a strong reference when the object lives. It has to be dropped here,
    // or the check itself would keep the object alive and raise later counts by one.
    bool alive() {
        GObject* object = static_cast<GObject*>(g_weak_ref_get(&ref_));
        if (object) g_object_unref(object);
        return object != nullptr;
    }

private:
    GWeakRef ref_;
};

GSimpleAction* newAction() { return g_simple_action_new("act", nullptr); }

// A token the callable holds: its use count says whether the callable still lives.
struct Token {
    std::shared_ptr<int> shared = std::make_shared<int>(0);
    // The token itself accounts for a use count of 1; a lambda that captures a copy of the pointer
    // makes it 2, until that lambda is destroyed.
    bool heldElsewhere() const { return shared.use_count() > 1; }
};

} // namespace

TEST_F(Ownership, EachWayOfTakingAnObjectHoldsTheReferencesItSays) {
    struct Case {
        const char* name;
        std::function<GObject*()> make;             // the caller's references in `made`
        std::function<Ref<GObject>(GObject*)> take;
        unsigned heldWhileTaken;                    // count while the Ref and the caller's share live
        bool callerKeepsOne;                        // the caller still owns a reference to drop
    };
    // adopt takes over the caller's reference, so the count stays 1, while retain adds one and
    // makes it 2. sink depends on the object: a G_TYPE_INITIALLY_UNOWNED object starts with a
    // floating reference that the Ref takes over (1), but a plain GObject is not floating and gets
    // an extra reference (2), leaving the caller its own to drop.
    const std::vector<Case> cases = {
        {"adopt a new object", [] { return static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr)); },
         [](GObject* p) { return adopt(p); }, 1, false},
        {"retain a borrowed one", [] { return static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr)); },
         [](GObject* p) { return retain(p); }, 2, true},
        {"sink a floating one", [] { return static_cast<GObject*>(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr)); },
         [](GObject* p) { return sink(p); }, 1, false},
        {"sink one already owned", [] { return static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr)); },
         [](GObject* p) { return sink(p); }, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GObject* made = c.make();
        // The weak reference is set up while the object is surely alive, and it adds nothing to
        // the counts checked below.
        Watch watch(made);
        {
            Ref<GObject> held = c.take(made);
            EXPECT_EQ(held.get(), made);
            EXPECT_EQ(refCount(made), c.heldWhileTaken);
            EXPECT_FALSE(g_object_is_floating(made));
        }
        if (c.callerKeepsOne) {
            // This must be an ASSERT: going on with a finalized object would read its count and
            // unref it in freed memory.
            ASSERT_TRUE(watch.alive());
            EXPECT_EQ(refCount(made), 1u);
            g_object_unref(made);
        }
        EXPECT_FALSE(watch.alive());
    }
}

TEST_F(Ownership, CopiesTakeAReferenceMovesAndReleasesHandItOn) {
    Ref<GObject> first = adopt(static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr)));
    GObject* object = first.get();
    Watch watch(object);

    Ref<GObject> copy = first;
    EXPECT_EQ(refCount(object), 2u);
    // Moving hands the reference over instead of adding one, so the count stays at 2 and the
    // source becomes empty.
    Ref<GObject> moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(refCount(object), 2u);
    copy = moved;  // copy-assigned
    EXPECT_EQ(refCount(object), 3u);
    // Before this line first, copy and moved hold one reference each, 3 in all. The one copy held
    // is dropped and the one from moved passes to it, leaving 2.
    copy = std::move(moved);  // moved onto a reference to the same object: one goes
    EXPECT_EQ(refCount(object), 2u);
    copy.reset();
    EXPECT_FALSE(copy);
    EXPECT_EQ(refCount(object), 1u);

    // release() empties the Ref without an unref, so the raw pointer now owns the single
    // reference. adopt takes it back below without raising the count, and assigning nullptr then
    // drops the last one.
    GObject* released = first.release();
    EXPECT_EQ(released, object);
    EXPECT_FALSE(first);
    EXPECT_EQ(refCount(object), 1u);
    first = adopt(released);
    first = nullptr;
    EXPECT_FALSE(watch.alive());
}

// GBytes, GMainLoop and GVariant are not GObjects, so g_object_ref and g_object_unref must not be
// used on them; Ref has to pick the matching functions from the type.
TEST_F(Ownership, BoxedTypesUseTheirOwnReferencePair) {
    GBytes* bytes = g_bytes_new("abc", 3);
    Ref<GBytes> held = retain(bytes);
    g_bytes_unref(bytes);  // the Ref's reference is the last one
    EXPECT_EQ(g_bytes_get_size(held.get()), 3u);
    Ref<GMainLoop> loop = adopt(g_main_loop_new(nullptr, FALSE));
    Ref<GMainLoop> second = loop;
    EXPECT_EQ(second.get(), loop.get());
    // A new variant is floating: sink takes that reference, and the sanitizer
    // build's leak check sees that the Ref gives it back.
    Ref<GVariant> variant = sink(g_variant_new_int32(7));
    EXPECT_FALSE(g_variant_is_floating(variant.get()));
    Ref<GVariant> copy = variant;
    EXPECT_EQ(g_variant_get_int32(copy.get()), 7);
}

TEST_F(Ownership, AConnectionRunsItsCallableUntilItGoes) {
    Ref<GSimpleAction> action = adopt(newAction());
    Token token;
    int runs = 0;
    {
        // The lambda holds a copy of the token's pointer but only a reference to the counter, so
        // runs can still be read after the lambda is gone.
        Connection connection = connect(action.get(), "activate", [&runs, t = token.shared](GSimpleAction*, GVariant*) { ++runs; });
        EXPECT_TRUE(connection.connected());
        EXPECT_TRUE(token.heldElsewhere());
        g_action_activate(G_ACTION(action.get()), nullptr);
        EXPECT_EQ(runs, 1);
    }
    EXPECT_FALSE(token.heldElsewhere());  // the callable went with the connection
    g_action_activate(G_ACTION(action.get()), nullptr);
    EXPECT_EQ(runs, 1);
}

TEST_F(Ownership, AConnectionOutlivingItsInstanceHasNothingLeftToDisconnect) {
    Token token;
    // Declared outside the block so that it outlives the action, whose only reference goes when
    // the block ends.
    Connection connection;
    {
        Ref<GSimpleAction> action = adopt(newAction());
        connection = connect(action.get(), "activate", [t = token.shared](GSimpleAction*, GVariant*) {});
        EXPECT_TRUE(connection);
    }
    // The instance's end deleted the callable; disconnecting now touches nothing.
    EXPECT_FALSE(token.heldElsewhere());
    EXPECT_FALSE(connection.connected());
    // Disconnecting a handler that no longer exists makes GLib complain, which is fatal under this
    // fixture, so getting past both calls shows that the second is harmless too.
    connection.disconnect();
    connection.disconnect();
}

TEST_F(Ownership, ACallableDisconnectingItselfLivesUntilItReturns) {
    Ref<GSimpleAction> action = adopt(newAction());
    Token token;
    Connection connection;
    bool sawItsStateAfterwards = false;
    // The lambda captures the connection by reference and disconnects the very handler that is
    // running. GLib keeps the closure alive during the call, so the captured pointer can still be
    // read and its use count is 2, for the token and the capture. The callable is destroyed once
    // the handler has returned.
    connection = connect(action.get(), "activate", [&, t = token.shared](GSimpleAction*, GVariant*) {
        connection.disconnect();
        sawItsStateAfterwards = t.use_count() > 1;  // its own capture, still there
    });
    g_action_activate(G_ACTION(action.get()), nullptr);
    EXPECT_TRUE(sawItsStateAfterwards);
    EXPECT_FALSE(token.heldElsewhere());
    EXPECT_FALSE(connection.connected());
}

TEST_F(Ownership, MovingAConnectionKeepsOneHandlerAndAssigningOverOneDisconnectsIt) {
    Ref<GSimpleAction> action = adopt(newAction());
    Token first, second;
    int firstRuns = 0, secondRuns = 0;
    Connection connection = connect(action.get(), "activate", [&firstRuns, t = first.shared](GSimpleAction*, GVariant*) { ++firstRuns; });
    // The handler id changes owner and the signal is not connected again, so one activation below
    // gives exactly one run.
    Connection moved = std::move(connection);
    EXPECT_FALSE(connection.connected());
    EXPECT_TRUE(moved.connected());
    connection.disconnect();  // the moved-from one holds nothing
    g_action_activate(G_ACTION(action.get()), nullptr);
    EXPECT_EQ(firstRuns, 1);

    // Assigning over a live connection disconnects its handler first, which destroys the first
    // callable. The next activation therefore raises only secondRuns and firstRuns stays at 1.
    moved = connectAfter(action.get(), "activate", [&secondRuns, t = second.shared](GSimpleAction*, GVariant*) { ++secondRuns; });
    EXPECT_FALSE(first.heldElsewhere());
    g_action_activate(G_ACTION(action.get()), nullptr);
    EXPECT_EQ(firstRuns, 1);
    EXPECT_EQ(secondRuns, 1);
}

TEST_F(Ownership, AHandlerForTheInstancesLifeGoesWithTheInstance) {
    Token token;
    bool ran = false;
    GSimpleAction* action = newAction();
    // There is no Connection object to keep here: the result is the handler id, which is never 0
    // for a handler that was connected, and finalizing the action deletes the callable.
    EXPECT_NE(connectForLife(action, "activate", [&ran, t = token.shared](GSimpleAction*, GVariant*) { ran = true; }), 0u);
    g_action_activate(G_ACTION(action), nullptr);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(token.heldElsewhere());
    g_object_unref(action);
    EXPECT_FALSE(token.heldElsewhere());
}

TEST_F(Ownership, AReadyCallbackRunsOnceAndIsDeletedThen) {
    Token token;
    GObject* seenSource = nullptr;
    gboolean value = FALSE;
    Ref<GObject> source = adopt(static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr)));
    // whenReady turns the lambda into the plain function and data pointer that g_task_new expects.
    // The callable has to survive until the task completes and be deleted after that single run.
    ReadyCallback ready = whenReady([&, t = token.shared](GObject* from, GAsyncResult* result) {
        seenSource = from;
        value = g_task_propagate_boolean(G_TASK(result), nullptr);
    });
    GTask* task = g_task_new(source.get(), nullptr, ready.callback, ready.data);
    g_task_return_boolean(task, TRUE);
    g_object_unref(task);
    // Outside a running main loop the task's callback is queued on the main context and not called
    // at once, so the context is run until nothing is pending. The pending completion holds its
    // own reference to the task, which is why the unref above may come first.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(seenSource, source.get());
    EXPECT_TRUE(value);
    EXPECT_FALSE(token.heldElsewhere());
}

TEST_F(Ownership, StringsAndErrorsAreFreedByTheirHolders) {
    // takeString copies the text and frees the GLib allocation; a null pointer gives an empty
    // string, since a std::string cannot be built from null.
    EXPECT_EQ(takeString(g_strdup("text")), "text");
    EXPECT_EQ(takeString(nullptr), "");
    String held(g_strdup_printf("%d", 42));
    EXPECT_STREQ(held.get(), "42");

    // GLib wants an error location to be null on entry and warns when it still holds an error,
    // which would be fatal here. That is why out() must empty the holder whenever it is used
    // again, as with "second" below. While nothing is held, message() falls back to a fixed text.
    OwnedError error;
    EXPECT_FALSE(error);
    EXPECT_EQ(error.message(), "unknown error");
    gchar* contents = nullptr;
    EXPECT_FALSE(g_file_get_contents("/nonexistent/for/sure", &contents, nullptr, error.out()));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error.matches(G_FILE_ERROR, G_FILE_ERROR_NOENT));
    EXPECT_NE(error.message().find("nonexistent"), std::string::npos);
    // A second call frees the first error before taking the next.
    g_set_error_literal(error.out(), G_IO_ERROR, G_IO_ERROR_FAILED, "second");
    EXPECT_EQ(error.message(), "second");
    // The move leaves the source empty, so the GError is freed once, by its new holder.
    OwnedError moved = std::move(error);
    EXPECT_FALSE(error);
    EXPECT_EQ(moved.message(), "second");
}
