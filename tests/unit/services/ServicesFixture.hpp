#pragma once

// A shell main view on the scriptable engine and a service plug-in attached to
// a channel that records every result.

#include "support/ShellFixture.hpp"

#include "platform/foundation/Json.hpp"
#include "platform/services/Desktop.hpp"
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

class RecordingChannel : public platform::shell::CommandDelegate {
public:
    void sendPluginResult(const std::shared_ptr<platform::shell::PluginResult>& result, const std::string& id) override {
        answers.push_back({id, result->status(), result->value() ? boost::json::serialize(*result->value()) : "",
                           result->keepCallback()});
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
        plugin->attach(channel, shell, shell->webViewEngine());
        plugin->pluginInitialize();
        return plugin;
    }

    // Runs `action` of `plugin` with the arguments (a JSON array) and drains.
    template <class T>
    void call(T& plugin, const std::string& action, const std::string& args, const std::string& id = "c") {
        platform::shell::InvokedUrlCommand command(id, T::className, action, boost::json::parse(args).as_array());
        for (const auto& [name, run] : plugin.actions())
            if (name == action) run(plugin, command);
        MainQueue::shared().drain();
    }

    const Answer& last() const { return channel->answers.back(); }
    std::size_t answered() const { return channel->answers.size(); }

    std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::shell::ShellViewController> shell;
};
