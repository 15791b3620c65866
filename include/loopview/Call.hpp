#pragma once

#include "loopview/CommandDelegate.hpp"

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace loopview {

// The document that made a call, as it was when it called.
struct Caller {
    std::string url;        // its address; empty when the engine did not give it
    bool mainFrame = true;  // the page itself, not a frame in it
    // Whether it had a user gesture's transient activation (a click or key
    // press moments before). The shell reads it in the document itself when
    // the call is made; the page cannot claim it.
    bool userActivation = false;
};

// One script call, `shell.call(service, action, arguments)`, as handed to a
// plug-in's action. Copies share the call: one may be kept by work on
// another thread and answered from there (resolve, reject and progress may
// be called from any thread). The first resolve or reject settles the call;
// later answers are dropped.
//
// The readers take the argument at a position and, when it is not what they
// read, reject the call with a message naming the argument (`name`, e.g.
// "The path") and return nullopt: the action then returns without answering.
class Call {
    template <class T>
    static constexpr bool IsText =
        std::is_convertible_v<const T&, std::string_view> && !std::is_convertible_v<const T&, boost::json::value>;

public:
    // Made by the shell's bridge (and by tests): answers go to `delegate`
    // for `callbackId`; without a delegate they go nowhere.
    Call(std::string service, std::string action, boost::json::array arguments, std::string callbackId = {},
         std::shared_ptr<CommandDelegate> delegate = nullptr, Caller caller = {});

    const std::string& service() const;
    const std::string& action() const;
    const boost::json::array& arguments() const;
    // The page's id for the call, unique while it waits for its answer.
    const std::string& callbackId() const;
    const Caller& caller() const;
    // Null for a position past the end or one that holds JSON null.
    const boost::json::value* argument(std::size_t index) const;

    // Settles the call: the page's promise resolves with `value` (null reads
    // as undefined there).
    void resolve(boost::json::value value = nullptr) const;
    // Settles the call: the page's promise rejects with an Error of `message`.
    void reject(const std::string& message) const;
    // A value for the page's progress callback; the call stays open.
    void progress(boost::json::value value) const;

    // Text kept in a std::string (or anything else that reads as text but
    // is no JSON value of itself) answers as a JSON string.
    template <class Text>
        requires IsText<Text>
    void resolve(const Text& text) const {
        resolve(boost::json::value(std::string_view(text)));
    }
    template <class Text>
        requires IsText<Text>
    void progress(const Text& text) const {
        progress(boost::json::value(std::string_view(text)));
    }

    // Text; absent reads as `fallback` when one is given.
    std::optional<std::string> text(std::size_t index, const char* name,
                                    std::optional<std::string> fallback = std::nullopt) const;
    // A whole number in [min, max]; absent reads as `fallback` when given.
    std::optional<std::int64_t> integer(std::size_t index, const char* name, std::int64_t min, std::int64_t max,
                                        std::optional<std::int64_t> fallback = std::nullopt) const;
    // Text that must be one of `choices`.
    std::optional<std::string> choice(std::size_t index, const char* name, const std::vector<std::string>& choices) const;
    // A list of texts (an array of strings), or one text taken as a list of
    // one; absent reads as `fallback`.
    std::optional<std::vector<std::string>> texts(std::size_t index, const char* name,
                                                  std::vector<std::string> fallback) const;
    // true or false; absent reads as `fallback` when given.
    std::optional<bool> boolean(std::size_t index, const char* name, std::optional<bool> fallback = std::nullopt) const;

private:
    struct State;
    void send(Answer answer, boost::json::value value) const;

    std::shared_ptr<const State> state_;
};

} // namespace loopview
