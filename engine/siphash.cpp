/*
 * Computes a keyed 128-bit hash. SipHash24_128 mixes the key into four state words, compresses the
 * input in 8-byte little-endian words, then a closing word with the leftover bytes and the length,
 * and draws the two result halves one after the other from the same state.
 */
#include "engine/siphash.h"

namespace {

// b must lie between 1 and 63, since a shift by 64 is undefined.
uint64_t Rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// Built byte by byte, so the result depends on neither the machine's byte order nor alignment.
uint64_t Load64(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

struct State {
    uint64_t v0, v1, v2, v3;
    void Round() {
        v0 += v1;
        v1 = Rotl(v1, 13);
        v1 ^= v0;
        v0 = Rotl(v0, 32);
        v2 += v3;
        v3 = Rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = Rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = Rotl(v1, 17);
        v1 ^= v2;
        v2 = Rotl(v2, 32);
    }
    void Compress(uint64_t m) {
        v3 ^= m;
        Round();
        Round();
        v0 ^= m;
    }
    // Changes the state, so a second call continues from where the first ended.
    uint64_t Finish(uint64_t mark) {
        v2 ^= mark;
        for (int i = 0; i < 4; ++i) Round();
        return v0 ^ v1 ^ v2 ^ v3;
    }
};

}  // namespace

CSipKey SipKeyFromBytes(const unsigned char* bytes) { return CSipKey{Load64(bytes), Load64(bytes + 8)}; }

void SipKeyToBytes(const CSipKey& key, unsigned char* bytes) {
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<unsigned char>(key.k0 >> (8 * i));
        bytes[8 + i] = static_cast<unsigned char>(key.k1 >> (8 * i));
    }
}

CSip128 SipHash24_128(const CSipKey& key, const void* data, size_t size) {
    const auto* in = static_cast<const unsigned char*>(data);
    // The 128-bit variant starts with v1 changed by 0xee.
    State s{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull ^ 0xee, key.k0 ^ 0x6c7967656e657261ull,
            key.k1 ^ 0x7465646279746573ull};
    const size_t whole = size - size % 8;
    for (size_t at = 0; at < whole; at += 8) s.Compress(Load64(in + at));
    // The last bytes, and the length's low byte on top.
    uint64_t last = static_cast<uint64_t>(size) << 56;
    // For 11 bytes, `whole` is 8 and bytes 8 to 10 fill the low three bytes, under 11 in the top
    // one.
    for (size_t i = 0; i < size % 8; ++i) last |= static_cast<uint64_t>(in[whole + i]) << (8 * i);
    s.Compress(last);
    CSip128 out;
    out.first = s.Finish(0xee);
    s.v1 ^= 0xdd;
    out.second = s.Finish(0);
    return out;
}
