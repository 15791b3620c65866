/*
 * Hands texts from callers to one thread that writes them with writeFileDurably. One mutex guards
 * the pending text, the callbacks and both flags; one condition variable serves the writer and
 * flush, hence notify_all and a predicate on each wait.
 */
#include "platform/foundation/DurableWriter.hpp"

#include "platform/foundation/DurableFile.hpp"

namespace platform {

// The thread is the last member declared, so everything run() uses is built before it starts.
DurableWriter::DurableWriter(std::string folder, std::string name)
    : folder_(std::move(folder)), name_(std::move(name)), thread_([this] { run(); }) {}

DurableWriter::~DurableWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void DurableWriter::submit(std::string text, Done done) {
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(text);
        if (done) waiting_.push_back(std::move(done));
    }
    changed_.notify_all();
}

void DurableWriter::flush() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !pending_ && !writing_; });
}

void DurableWriter::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [&] { return pending_ || stopping_; });
        if (!pending_) return;  // stopping, nothing left to write
        std::string text = std::move(*pending_);
        pending_.reset();
        auto waiting = std::move(waiting_);
        waiting_.clear();
        writing_ = true;
        // File work and callbacks run unlocked: submit need not wait for the disk, and a callback
        // may submit again.
        lock.unlock();
        const auto result = platform::writeFileDurably(folder_, name_, text);
        for (auto& done : waiting) done(result);
        lock.lock();
        writing_ = false;
        changed_.notify_all();
    }
}

} // namespace platform
