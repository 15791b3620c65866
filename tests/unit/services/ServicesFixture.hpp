#pragma once

// A shell main view on the scriptable engine and a service plug-in attached to
// it, whose calls answer to a CommandDelegate that records every answer.

#include "support/ShellFixture.hpp"

#include "platform/foundation/Json.hpp"
#include "platform/services/Desktop.hpp"
#include "platform/shell/CommandStatus.hpp"
#include "platform/shell/PluginAccess.hpp"
#include "platform/shell/ShellViewController.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

struct Answer {
    std::string id;
    platform::shell::CommandStatus status;
    std::string value;  // JSON text, "" without a value
    bool keep;
};

class RecordingChannel : public loopview::CommandDelegate {
public:
    void send(const std::string& id, loopview::Answer answer, boost::json::value value) override {
        answers.push_back({id,
                           answer == loopview::Answer::Reject ? platform::shell::CommandStatus::Error
                                                              : platform::shell::CommandStatus::OK,
                           boost::json::serialize(value), answer == loopview::Answer::Progress});
    }
    std::vector<Answer> answers;
};

class ServicesTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        platform::services::Desktop::install(nullptr);  // a fresh headless desktop
        window = platform::ui::Window::create(platform::ui::Screen::main().bounds());
        shell = std::make_shared<platform::shell::ShellViewController>(bundle.path());
        shell->setStartPage("http://localhost:64000/");
        window->setRootViewController(shell);
        window->makeKeyAndVisible();
        MainQueue::shared().drain();
    }
    void TearDown() override {
        window->setRootViewController(nullptr);
        shell.reset();
        window.reset();
        platform::services::Desktop::install(nullptr);
        ShellFixture::TearDown();
    }

    template <class T>
    std::shared_ptr<T> make() {
        auto plugin = std::make_shared<T>();
        platform::shell::attachPlugin(*plugin, shell, shell->webView());
        plugin->pluginInitialize();
        return plugin;
    }

    // Runs `action` of `plugin` with the arguments (a JSON array) and drains.
    template <class T>
    void call(T& plugin, const std::string& action, const std::string& args, const std::string& id = "c") {
        loopview::Call command(T::className, action, boost::json::parse(args).as_array(), id, channel, caller);
        for (const auto& [name, run] : plugin.actions())
            if (name == action) run(plugin, command);
        MainQueue::shared().drain();
    }

    const Answer& last() const { return channel->answers.back(); }
    std::size_t answered() const { return channel->answers.size(); }

    std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();
    // The document the calls come from: by default one without a user gesture.
    loopview::Caller caller;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::shell::ShellViewController> shell;
};
