// The zip central directory read straight from a file: any bytes give an
// answer (or none) within its bounds, never a read past the file.
#include "platform/services/zip/ZipDirectory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("zip", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        const auto entries = platform::services::readZipDirectory(fd, 1000);
        if (entries && entries->size() > 1000) std::abort();
        if (entries)
            for (const auto& entry : *entries)
                if (entry.name.size() > size) std::abort();
    }
    ::close(fd);
    return 0;
}
