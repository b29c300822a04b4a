#pragma once
// The LD_PRELOAD value that loads the fault injector into a child process.
// A sanitized child needs the AddressSanitizer runtime first in the list; it
// is the runtime this process was started with, when it was.
#include <link.h>

#include <string>

namespace fault {

inline std::string SanitizerRuntime() {
    std::string found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("/libasan.so") == std::string::npos) return 0;
            *static_cast<std::string*>(data) = name;
            return 1;
        },
        &found);
    return found;
}

inline std::string PreloadValue(const std::string& injector) {
    const std::string runtime = SanitizerRuntime();
    return runtime.empty() ? injector : runtime + ":" + injector;
}

}  // namespace fault
