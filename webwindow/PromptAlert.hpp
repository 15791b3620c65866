#pragma once

#include "platform/foundation/Result.hpp"

#include <string>
#include <string_view>

namespace app {

// The texts of the question asked before the window closes.
struct PromptAlert {
    std::string title;
    std::string content;
    std::string yes;
    std::string no;
};

// Strict decoding: a JSON object whose "title", "content", "yes" and "no" are
// all strings (other members ignored). Members are checked in that order and
// the first failure is the one reported; there are no defaults.
platform::Result<PromptAlert> decodePromptAlert(std::string_view json);

} // namespace app
