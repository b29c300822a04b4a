#pragma once
// SipHash-2-4 with a 128-bit result (Aumasson and Bernstein): a keyed
// pseudorandom function, so that whoever does not know the key cannot make
// two inputs with the same result.
#include <cstddef>
#include <cstdint>
#include <string_view>

struct CSipKey {
    uint64_t k0 = 0;   // bytes 0 to 7 of the key, little-endian
    uint64_t k1 = 0;   // bytes 8 to 15
    bool operator==(const CSipKey&) const = default;
};
constexpr size_t kSipKeyBytes = 16;
CSipKey SipKeyFromBytes(const unsigned char* bytes);
void SipKeyToBytes(const CSipKey& key, unsigned char* bytes);

// The 16 bytes of the result, as the reference gives them: `first` is bytes
// 0 to 7 read little-endian, `second` bytes 8 to 15.
struct CSip128 {
    uint64_t first = 0;
    uint64_t second = 0;
};
CSip128 SipHash24_128(const CSipKey& key, const void* data, size_t size);
inline CSip128 SipHash24_128(const CSipKey& key, std::string_view bytes) {
    return SipHash24_128(key, bytes.data(), bytes.size());
}
