#pragma once

#include "platform/foundation/FileDescriptor.hpp"

namespace platform::http {
using FileDescriptor = platform::FileDescriptor;
} // namespace platform::http
