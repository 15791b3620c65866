#pragma once

#include "platform/shell/Plugin.hpp"

#include <cstddef>

namespace platform::services {

// "Clipboard": copy(text), paste -> text ("" when the clipboard holds none).
class ClipboardService : public loopview::Plugin {
public:
    static constexpr const char* className = "Clipboard";
    static constexpr std::size_t kMaxText = std::size_t{16} << 20;
    const ActionTable& actions() const override;
    void copy(const loopview::Call& call);
    void paste(const loopview::Call& call);
};

} // namespace platform::services
