#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::shell {

// Classes by name, as the shell's configuration and the application loop
// name them. Registering a name again replaces its factory.
template <class Base>
class ClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<Base>()>;

    static ClassRegistry& shared() {
        static ClassRegistry registry;
        return registry;
    }

    void registerClass(const std::string& name, Factory factory) { factories_[name] = std::move(factory); }
    template <class T>
    void registerClass(const std::string& name) {
        registerClass(name, [] { return std::make_shared<T>(); });
    }

    bool contains(const std::string& name) const { return factories_.count(name) != 0; }

    // Null for a name nobody registered.
    std::shared_ptr<Base> create(const std::string& name) const {
        auto found = factories_.find(name);
        return found == factories_.end() ? nullptr : found->second();
    }

    std::vector<std::string> names() const {
        std::vector<std::string> list;
        for (const auto& entry : factories_) list.push_back(entry.first);
        return list;
    }

private:
    std::map<std::string, Factory> factories_;
};

// Registers each class under the name it gives itself (a static `className`),
// so the program states the classes it offers as one list of types:
//   registerClasses<NativeApi, OtherPlugin>(PluginRegistry::shared());
template <class... Classes, class Base>
void registerClasses(ClassRegistry<Base>& registry) {
    (registry.template registerClass<Classes>(std::string(Classes::className)), ...);
}

} // namespace platform::shell
