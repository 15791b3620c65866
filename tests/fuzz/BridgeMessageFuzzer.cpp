// What a page can post to the bridge: the relay's envelope, then the call in
// it. No crash; a callback id read without the whole body agrees with the
// full decoding; the answer script carries id and message as JSON, never as
// script of the page's making.
#include "platform/foundation/Json.hpp"
#include "platform/gtk/BridgeScripts.hpp"
#include "platform/shell/ScriptBridge.hpp"

#include <boost/json/value.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using platform::shell::ScriptBridge;

namespace {

void checkCall(std::string_view body) {
    std::string problem;
    auto call = ScriptBridge::decode(body, problem);
    auto id = ScriptBridge::callbackIdOf(body);
    if (!call) {
        if (problem.empty()) std::abort();
        return;
    }
    if (!id || *id != call->callbackId()) std::abort();
    if (call->callbackId().size() > ScriptBridge::kMaxNameBytes || call->service().empty() || call->action().empty())
        std::abort();
    const std::string script =
        ScriptBridge::resultScript(call->callbackId(), platform::shell::CommandStatus::Error, call->action());
    const std::string_view head = "shell.__result(", tail = ");";
    if (!script.starts_with(head) || !script.ends_with(tail)) std::abort();
    auto parsed = platform::parseJson("[" + script.substr(head.size(), script.size() - head.size() - tail.size()) + "]");
    const auto* array = parsed ? parsed->if_array() : nullptr;
    if (!array || array->size() != 3 || !(*array)[0].is_string() || (*array)[0].get_string() != call->callbackId() ||
        !(*array)[2].is_string() || (*array)[2].get_string() != call->action())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    checkCall(input);
    if (auto relayed = platform::gtk::bridge::decodeRelayed(std::string(input), std::nullopt, true))
        checkCall(relayed->bodyJson);
    return 0;
}
