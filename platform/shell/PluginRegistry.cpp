/*
 * Keeps plug-in factories by class name in one process-wide registry; create runs the factory
 * found, or gives null for an unknown name.
 */
#include "platform/shell/Plugin.hpp"

namespace platform::shell {

PluginRegistry& PluginRegistry::shared() {
    static PluginRegistry registry;
    return registry;
}

void PluginRegistry::registerClass(const std::string& className, Factory factory) {
    for (auto& [name, existing] : factories_) {
        if (name == className) {
            // Replaced in place, so the last registration wins and the name keeps one entry.
            existing = std::move(factory);
            return;
        }
    }
    factories_.emplace_back(className, std::move(factory));
}

std::shared_ptr<Plugin> PluginRegistry::create(const std::string& className) const {
    for (const auto& [name, factory] : factories_) {
        if (name == className) return factory();
    }
    return nullptr;
}

} // namespace platform::shell
