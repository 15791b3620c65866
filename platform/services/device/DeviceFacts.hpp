#pragma once

#include <boost/json/object.hpp>

#include <string>

namespace platform::services {

// What the machine says of itself, read below `root` ("/" in use, a fixture
// folder in tests): /etc/os-release, the DMI fields in /sys/class/dmi/id,
// /proc/cpuinfo's hypervisor flag and /etc/machine-id. `uuid` is a SHA-256
// of the machine id and the app id, so it is stable per app and machine and
// neither reveals the machine id nor links two apps' users.
boost::json::object readDeviceFacts(const std::string& root, const std::string& appId);

} // namespace platform::services
