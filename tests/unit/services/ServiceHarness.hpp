#pragma once

// Calls a service plug-in's actions the way the shell does and waits for
// their answers, which may come from a worker thread. Base folders live in a
// fresh XDG data and cache folder per test.

#include <gtest/gtest.h>

#include "loopview/Plugin.hpp"
#include "unit/foundation/TempDir.hpp"

#include <boost/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct CallAnswer {
    bool ok = false;
    boost::json::value value;
    std::vector<boost::json::value> progress;
    std::string text() const { return value.is_string() ? std::string(value.get_string()) : boost::json::serialize(value); }
};

class CallLog : public loopview::CommandDelegate {
public:
    void send(const std::string& callbackId, loopview::Answer kind, boost::json::value value) override {
        std::lock_guard lock(mutex_);
        auto& answer = answers_[callbackId];
        if (kind == loopview::Answer::Progress) {
            answer.progress.push_back(std::move(value));
        } else if (!settled_[callbackId]) {
            settled_[callbackId] = true;
            answer.ok = kind == loopview::Answer::Resolve;
            answer.value = std::move(value);
        }
        changed_.notify_all();
    }
    // The settled answer of `id`; a failed expectation after `limit`.
    CallAnswer wait(const std::string& id, std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, limit, [&] { return settled_[id]; })) {
            ADD_FAILURE() << "no answer for " << id;
            return {};
        }
        return answers_[id];
    }
    // The answer of `id` if it has settled, without waiting.
    std::optional<CallAnswer> settled(const std::string& id) {
        std::lock_guard lock(mutex_);
        if (!settled_[id]) return std::nullopt;
        return answers_[id];
    }
    std::vector<boost::json::value> progressOf(const std::string& id) {
        std::lock_guard lock(mutex_);
        return answers_[id].progress;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, CallAnswer> answers_;
    std::map<std::string, bool> settled_;
};

class ServiceTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    }

    template <class P>
    std::shared_ptr<P> make() {
        auto plugin = std::make_shared<P>();
        plugin->pluginInitialize();
        return plugin;
    }

    // Starts `action` with `arguments`; returns its callback id.
    std::string start(loopview::Plugin& plugin, const std::string& action, boost::json::array arguments) {
        const std::string id = "cb" + std::to_string(++calls_);
        loopview::Call command("Test", action, std::move(arguments), id, log);
        for (const auto& [name, run] : plugin.actions())
            if (name == action) run(plugin, command);
        return id;
    }
    CallAnswer call(loopview::Plugin& plugin, const std::string& action, boost::json::array arguments,
                std::chrono::seconds limit = std::chrono::seconds(30)) {
        return log->wait(start(plugin, action, std::move(arguments)), limit);
    }

    // Where base `key` lies for the default app id.
    std::string base(const std::string& key) const {
        if (key == "data") return home / "data/loopview/files";
        if (key == "documents") return home / "data/loopview/documents";
        if (key == "cache") return home / "cache/loopview/files";
        return home / "cache/loopview/tmp";
    }

    TempDir home;
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();

private:
    int calls_ = 0;
};
