#pragma once
// What the fuzz targets share: failing loudly, and temporary folders on a
// memory file system when there is one, since every profile save is flushed
// to the disk.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "test_support.h"

namespace fuzz {

// Aborts with the reason, so libFuzzer keeps the input that broke a rule.
[[noreturn]] inline void Fail(const std::string& why) {
    std::fprintf(stderr, "fuzz check failed: %s\n", why.c_str());
    std::fflush(stderr);
    std::abort();
}

inline void Check(bool ok, const std::string& why) {
    if (!ok) Fail(why);
}

inline std::string Bytes(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzz

// Each target is one file that includes this: before the first
// testsupport::TempDir is made, TMPDIR points at VELTRANE_FUZZ_DIR, else at
// /dev/shm.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* own = std::getenv("VELTRANE_FUZZ_DIR")) ::setenv("TMPDIR", own, 1);
    else if (::access("/dev/shm", W_OK | X_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 1);
    return 0;
}
