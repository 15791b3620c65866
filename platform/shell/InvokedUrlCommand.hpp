#pragma once

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include <string>

namespace platform::shell {

// One script call as delivered to a plug-in.
class InvokedUrlCommand {
public:
    InvokedUrlCommand(std::string callbackId, std::string className, std::string methodName, boost::json::array arguments)
        : callbackId_(std::move(callbackId)), className_(std::move(className)), methodName_(std::move(methodName)),
          arguments_(std::move(arguments)) {}

    const std::string& callbackId() const { return callbackId_; }
    const std::string& className() const { return className_; }
    const std::string& methodName() const { return methodName_; }
    const boost::json::array& arguments() const { return arguments_; }

    // Null for a position past the end or one that holds JSON null.
    const boost::json::value* argumentAtIndex(std::size_t index) const {
        if (index >= arguments_.size() || arguments_[index].is_null()) return nullptr;
        return &arguments_[index];
    }

private:
    std::string callbackId_;
    std::string className_;
    std::string methodName_;
    boost::json::array arguments_;
};

} // namespace platform::shell
