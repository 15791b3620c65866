#pragma once

#include <string>
#include <system_error>

namespace platform {

// An error object in the platform's sense: operations that can fail hand one
// back as the failure of a Result (Result.hpp), and the caller branches on it.
class Error {
public:
    Error(std::string domain, int code, std::string description)
        : domain_(std::move(domain)), code_(code), description_(std::move(description)) {}

    // An operating-system error: the description names the number and its text.
    static Error posix(int errnoValue, const std::string& context = {});
    static Error fromErrorCode(const std::error_code& ec, const std::string& context = {});

    const std::string& domain() const { return domain_; }
    int code() const { return code_; }
    const std::string& localizedDescription() const { return description_; }

private:
    std::string domain_;
    int code_;
    std::string description_;
};

} // namespace platform
