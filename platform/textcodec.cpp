/*
 * Decides how stored bytes are shown and produces the UTF-8 for it. DisplayTextUtf8 first runs the
 * strict check over the whole text: one bad sequence sends all of it through the Windows-1252
 * reading, never just a part. That reading cannot fail, as each byte has a code point, which
 * AppendUtf8 encodes.
 */
#include "platform/textcodec.h"

namespace {

// Code points of 0x80..0x9F; 0xA0..0xFF equal their byte value.
constexpr char32_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

void AppendUtf8(CString& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: 0x20AC gives 2, 0x02 and 0x2C, so E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsValidUtf8(std::string_view bytes) {
    const size_t n = bytes.size();
    size_t i = 0;
    auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < n) {
        const unsigned char b = at(i);
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;   // allowed range of the second byte
        // C0 and C1 could only start overlong forms of ASCII, 80 to BF only continue a character,
        // and F5 upwards lies beyond Unicode; they all end in the last branch.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;          // no overlong forms
            if (b == 0xED) hi = 0x9F;          // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;          // nothing above U+10FFFF
        } else {
            return false;
        }
        // Must come before the second byte is read: a text cut in the middle of a character is
        // invalid, not read past its end.
        if (i + len > n) return false;
        if (at(i + 1) < lo || at(i + 1) > hi) return false;
        for (size_t k = 2; k < len; ++k)
            if ((at(i + k) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

CString Windows1252ToUtf8(std::string_view bytes) {
    CString out;
    // An estimate: most high bytes need two bytes, but some from 0x80 to 0x9F need three, and then
    // the string grows.
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else if (b < 0xA0)
            AppendUtf8(out, kHigh1252[b - 0x80]);
        else
            AppendUtf8(out, b);
    }
    return out;
}

CString DisplayTextUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return CString(bytes);
    return Windows1252ToUtf8(bytes);
}

CString StripMnemonics(std::string_view text) {
    CString out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            // Pairs are taken from the left, so "&&&x" gives "&x": the first two make one "&", the
            // third marks the x.
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}
