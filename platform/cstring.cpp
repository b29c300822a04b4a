/*
 * Implements the text operations of CString and the free helpers for ASCII-only case folding and
 * blank trimming. Bytes outside a to z pass through case folding unchanged, whatever the locale,
 * so UTF-8 sequences stay intact. Positions are clamped or checked before they reach std::string,
 * whose substr and find work on unsigned sizes.
 */
#include "platform/cstring.h"

namespace {

char UpperAZChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Negative gives 0 and too large gives size, so substr cannot throw.
size_t ClampIndex(int i, size_t size) {
    if (i <= 0) return 0;
    return static_cast<size_t>(i) > size ? size : static_cast<size_t>(i);
}

}  // namespace

CString UpperAZ(std::string_view s) {
    CString out(s);
    for (char& c : out) c = UpperAZChar(c);
    return out;
}

CString TrimBlanks(std::string_view s) { return CString(BlankTrimmed(s)); }

CString ComparisonForm(std::string_view s) { return TrimBlanks(UpperAZ(s)); }

bool EqualsNoCaseAZ(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAZChar(a[i]) != UpperAZChar(b[i])) return false;
    return true;
}

CString CString::Left(int n) const { return CString(substr(0, ClampIndex(n, size()))); }

CString CString::Mid(int first) const { return CString(substr(ClampIndex(first, size()))); }

// The count is clamped to what remains after start: on "abcde", Mid(3, 10) takes 2 bytes, "de".
CString CString::Mid(int first, int count) const {
    size_t start = ClampIndex(first, size());
    return CString(substr(start, ClampIndex(count, size() - start)));
}

int CString::Find(std::string_view what, int start) const {
    if (start < 0) start = 0;
    // A start equal to the size is allowed: an empty text is found there.
    if (static_cast<size_t>(start) > size()) return -1;
    size_t at = find(what, static_cast<size_t>(start));
    return at == npos ? -1 : static_cast<int>(at);
}

int CString::Find(char ch, int start) const { return Find(std::string_view(&ch, 1), start); }

int CString::ReverseFind(char ch) const {
    size_t at = rfind(ch);
    return at == npos ? -1 : static_cast<int>(at);
}

CString& CString::MakeUpper() {
    for (char& c : *this) c = UpperAZChar(c);
    return *this;
}

CString& CString::TrimLeft() {
    size_t first = 0;
    while (first < size() && IsBlankChar((*this)[first])) ++first;
    erase(0, first);
    return *this;
}

CString& CString::TrimRight() {
    size_t last = size();
    while (last > 0 && IsBlankChar((*this)[last - 1])) --last;
    erase(last);
    return *this;
}

// The right end goes first, leaving fewer bytes to move when the front is erased.
CString& CString::Trim() { return TrimRight().TrimLeft(); }

bool CString::EqualsNoCase(std::string_view other) const { return EqualsNoCaseAZ(*this, other); }
