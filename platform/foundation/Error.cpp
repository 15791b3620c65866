/*
 * Builds Error values from errno numbers and std::error_code, with the context and a colon before
 * the system's text, or the text alone when the context is empty.
 */
#include "platform/foundation/Error.hpp"

#include <cstring>

namespace platform {

Error Error::posix(int errnoValue, const std::string& context) {
    std::string text = std::strerror(errnoValue);
    std::string description = context.empty() ? std::string() : context + ": ";
    description += text + " (errno " + std::to_string(errnoValue) + ")";
    return Error("POSIX", errnoValue, description);
}

Error Error::fromErrorCode(const std::error_code& ec, const std::string& context) {
    // On Linux both categories hold errno values, so callers can compare code() with errno
    // constants.
    if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
        return posix(ec.value(), context);
    }
    std::string description = context.empty() ? std::string() : context + ": ";
    description += ec.message();
    return Error(ec.category().name(), ec.value(), description);
}

} // namespace platform
