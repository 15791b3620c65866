#pragma once

namespace platform::shell {

// The status a result carries to the page's layer (shell.__result): its
// numbers are the bridge's protocol, which the injected layer reads.
enum class CommandStatus {
    OK = 1,     // resolves the call, or with the keep flag is progress
    Error = 9,  // rejects the call
};

} // namespace platform::shell
