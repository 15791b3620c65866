#pragma once

#include "platform/services/ServicePlugin.hpp"

#include <cstddef>

namespace platform::services {

// "Clipboard": copy(text), paste -> text ("" when the clipboard holds none).
class ClipboardService : public ServicePlugin {
public:
    static constexpr const char* className = "Clipboard";
    static constexpr std::size_t kMaxText = std::size_t{16} << 20;
    const ActionTable& actions() const override;
    void copy(const shell::InvokedUrlCommand& command);
    void paste(const shell::InvokedUrlCommand& command);
};

} // namespace platform::services
