#pragma once

#include "platform/shell/Plugin.hpp"

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::services {

// Base of the platform's ready-made plug-ins: answers in one place, and
// argument readers that reject a call with a message naming the argument.
// A reader that fails has already answered the call; the action returns.
class ServicePlugin : public shell::Plugin {
protected:
    void resolve(const shell::InvokedUrlCommand& command, boost::json::value value = nullptr);
    void reject(const shell::InvokedUrlCommand& command, const std::string& message);
    // A progress value: the call stays open.
    void progress(const shell::InvokedUrlCommand& command, boost::json::value value);

    // Position `index` as text; absent reads as `fallback` when one is given.
    std::optional<std::string> text(const shell::InvokedUrlCommand& command, std::size_t index, const char* name,
                                    std::optional<std::string> fallback = std::nullopt);
    // A whole number in [min, max]; absent reads as `fallback` when given.
    std::optional<std::int64_t> integer(const shell::InvokedUrlCommand& command, std::size_t index, const char* name,
                                        std::int64_t min, std::int64_t max,
                                        std::optional<std::int64_t> fallback = std::nullopt);
    // Text that must be one of `choices`.
    std::optional<std::string> choice(const shell::InvokedUrlCommand& command, std::size_t index, const char* name,
                                      const std::vector<std::string>& choices);
    // A list of texts (an array of strings), or one text taken as a list of one.
    std::optional<std::vector<std::string>> texts(const shell::InvokedUrlCommand& command, std::size_t index,
                                                  const char* name, std::vector<std::string> fallback);
};

} // namespace platform::services
