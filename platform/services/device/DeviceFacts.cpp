/*
 * Gathers facts about the machine from small system files below a given root and returns them as
 * one JSON object. The helpers read a bounded part of a file, pick out a line or a value, and give
 * an empty string when it is missing. readDeviceFacts then turns an empty model, manufacturer or
 * machine id into null, while absent OS fields stay empty strings. Nothing is cached, so each call
 * reads the files again.
 */
#include "platform/services/device/DeviceFacts.hpp"

#include "platform/glib/Ownership.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace platform::services {
namespace {

// Reads at most `limit` bytes without asking for the file's size first, since files in /proc
// commonly report a size of 0. The buffer is then cut to what was really read.
std::string readFile(const std::string& path, std::size_t limit = 64 * 1024) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::string firstLine(const std::string& path) {
    std::string text = readFile(path, 4096);
    // Without a newline find gives npos, and substr keeps the whole text.
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\t')) text.pop_back();
    return text;
}

// KEY=value lines, the value unquoted (os-release(5)).
std::string osReleaseValue(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(key + "=")) continue;
        std::string value = line.substr(key.size() + 1);
        // VERSION_ID="12" leaves a value of four characters including the quotes, and substr(1, 2)
        // gives 12. The size check keeps a lone quote from counting as both the opening and the
        // closing one.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

bool mentionsHypervisor(const std::string& text) {
    static constexpr std::array kNames = {"QEMU", "KVM", "VMware", "VirtualBox", "innotek", "Xen", "Bochs",
                                          "Virtual Machine", "Parallels", "BHYVE", "Amazon EC2", "Google Compute Engine"};
    // A case-sensitive search anywhere in the text, so "Standard PC QEMU" matches and "qemu" does
    // not.
    return std::any_of(kNames.begin(), kNames.end(), [&](const char* name) { return text.find(name) != std::string::npos; });
}

std::string sha256(const std::string& text) {
    // GLib returns a newly allocated string of 64 hex digits that the caller must free, hence
    // takeString.
    return glib::takeString(
        g_compute_checksum_for_string(G_CHECKSUM_SHA256, text.data(), static_cast<gssize>(text.size())));
}

// 8-4-4-4-12 of the first 32 hex digits, as ids are usually shown.
std::string asUuid(const std::string& hex) {
    if (hex.size() < 32) return hex;
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20, 12);
}

} // namespace

boost::json::object readDeviceFacts(const std::string& root, const std::string& appId) {
    // An empty base keeps the joined paths from starting with two slashes.
    const std::string base = root == "/" ? std::string() : root;
    std::string osRelease = readFile(base + "/etc/os-release");
    if (osRelease.empty()) osRelease = readFile(base + "/usr/lib/os-release");
    const std::string dmi = base + "/sys/class/dmi/id/";
    const std::string model = firstLine(dmi + "product_name");
    const std::string manufacturer = firstLine(dmi + "sys_vendor");
    const std::string cpuinfo = readFile(base + "/proc/cpuinfo", 256 * 1024);
    // The leading space makes this match a whole entry's start in the space-separated flags line.
    const bool hypervisorFlag = cpuinfo.find(" hypervisor") != std::string::npos;
    const std::string machineId = firstLine(base + "/etc/machine-id");

    boost::json::object facts;
    facts["platform"] = "linux";
    facts["osName"] = osReleaseValue(osRelease, "NAME");
    facts["osVersion"] = osReleaseValue(osRelease, "VERSION_ID");
    facts["osPrettyName"] = osReleaseValue(osRelease, "PRETTY_NAME");
    facts["model"] = model.empty() ? boost::json::value(nullptr) : boost::json::value(model);
    facts["manufacturer"] = manufacturer.empty() ? boost::json::value(nullptr) : boost::json::value(manufacturer);
    facts["isVirtual"] = hypervisorFlag || mentionsHypervisor(model + " " + manufacturer);
    // No machine id gives null; hashing an empty one would give every such machine the same uuid
    // for an app.
    facts["uuid"] = machineId.empty() ? boost::json::value(nullptr)
                                      : boost::json::value(asUuid(sha256("loopview-device:" + machineId + ":" + appId)));
    return facts;
}

} // namespace platform::services
