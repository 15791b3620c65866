/*
 * Runs submitted jobs on detached threads that start on demand and share one mutex-guarded state.
 * A submitted job becomes the first job of a new thread, joins the queue, or is refused; each
 * thread takes queued jobs from the front until none is left. Threads hold the state by
 * shared_ptr, so they can finish the queue even after the pool object is gone.
 */
#include "platform/services/TransferPool.hpp"

#include "platform/foundation/Log.hpp"

#include <pthread.h>

#include <exception>
#include <system_error>
#include <thread>

namespace platform::services {

TransferPool::TransferPool(std::size_t workers, std::size_t waiting) : state_(std::make_shared<State>()) {
    state_->workers = workers;
    state_->waiting = waiting;
}

namespace {
// An exception leaving a thread's function would terminate the process, so a failing job is logged
// and its worker goes on to the next.
void runOne(const std::function<void()>& job) {
    try {
        job();
    } catch (const std::exception& e) {
        log::system(log::format("A transfer failed: %@", {e.what()}));
    } catch (...) {
        log::system("A transfer failed.");
    }
}
} // namespace

void TransferPool::work(const std::shared_ptr<State>& state, std::function<void()> first) {
    runOne(first);
    // Frees what the first job captured now, not when the thread ends, which may be many jobs
    // later.
    first = nullptr;
    while (true) {
        std::function<void()> job;
        {
            std::lock_guard lock(state->mutex);
            if (state->queue.empty()) {
                // Finding the queue empty and leaving the count happen under one lock, so submit
                // cannot queue a job for a worker that has already decided to end.
                --state->running;
                return;
            }
            job = std::move(state->queue.front());
            state->queue.pop_front();
        }
        runOne(job);
    }
}

bool TransferPool::submit(std::function<void()> job) {
    std::lock_guard lock(state_->mutex);
    if (state_->running < state_->workers) {
        // Shared with the thread's lambda, so the job can be taken back if the thread fails to
        // start.
        auto held = std::make_shared<std::function<void()>>(std::move(job));
        try {
            std::thread([state = state_, held] {
                // Named, so that a process listing (or a test waiting for
                // the transfers to be over) tells these threads apart.
                pthread_setname_np(pthread_self(), kThreadName);
                work(state, std::move(*held));
            }).detach();
            // The lock is still held, so even a worker that finishes at once cannot lower the
            // count before it is raised here.
            ++state_->running;
            return true;
        } catch (const std::system_error& e) {
            // No thread to be had now: a running one takes it, if any runs.
            log::system(log::format("Cannot start a transfer thread: %@", {e.what()}));
            // With no worker running, nothing would ever take the job from the queue.
            if (state_->running == 0) return false;
            job = std::move(*held);
        }
    }
    if (state_->queue.size() >= state_->waiting) return false;
    state_->queue.push_back(std::move(job));
    return true;
}

} // namespace platform::services
