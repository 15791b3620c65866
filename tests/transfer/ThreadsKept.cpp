// GLib's pool threads (TLS handshakes run on them) normally end half a
// second after their last task. The leak check at exit stops every thread;
// one ending just then crashes it ("Tracer caught signal 11"), so in this
// program they wait for work for as long as it runs.

#include <glib.h>
#include <gtest/gtest.h>

namespace {

class ThreadsKept : public testing::Environment {
public:
    void SetUp() override {
        g_thread_pool_set_max_unused_threads(-1);
        g_thread_pool_set_max_idle_time(0);
    }
};

[[maybe_unused]] testing::Environment* const kThreadsKept = testing::AddGlobalTestEnvironment(new ThreadsKept);

} // namespace
