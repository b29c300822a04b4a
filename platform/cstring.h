#pragma once
// Byte strings and arrays in the manner of the class library the program was
// designed for. Text is bytes: nothing here re-encodes anything.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CString : public std::string {
public:
    using std::string::string;
    CString() = default;
    CString(const std::string& s) : std::string(s) {}
    CString(std::string&& s) : std::string(std::move(s)) {}
    CString(std::string_view s) : std::string(s) {}

    int GetLength() const { return static_cast<int>(size()); }
    bool IsEmpty() const { return empty(); }
    void Empty() { clear(); }
    CString Left(int n) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    // Position of the first occurrence, or -1.
    int Find(std::string_view what, int start = 0) const;
    int Find(char ch, int start = 0) const;
    int ReverseFind(char ch) const;
    CString& MakeUpper();   // ASCII a-z only
    CString& TrimLeft();    // space, tab, CR, LF, VT, FF
    CString& TrimRight();
    CString& Trim();
    // True when equal ignoring the case of A to Z only; named for what it
    // answers (the class library's CompareNoCase gives an ordering).
    bool EqualsNoCase(std::string_view other) const;
};

// True for space, tab, CR, LF, vertical tab and form feed. Inline, as every
// value of every record is trimmed.
inline bool IsBlankChar(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
CString UpperAZ(std::string_view s);
CString TrimBlanks(std::string_view s);
// The same, without a copy.
inline std::string_view BlankTrimmed(std::string_view s) {
    size_t first = 0;
    size_t last = s.size();
    while (first < last && IsBlankChar(s[first])) ++first;
    while (last > first && IsBlankChar(s[last - 1])) --last;
    return s.substr(first, last - first);
}
// The comparison form used for every name and key: upper case A to Z, then
// surrounding blanks removed; inner blanks stay.
CString ComparisonForm(std::string_view s);
bool EqualsNoCaseAZ(std::string_view a, std::string_view b);

// Growable string array.
class CStringArray {
public:
    int GetSize() const { return static_cast<int>(items_.size()); }
    int GetCount() const { return GetSize(); }
    const CString& GetAt(int i) const { return items_.at(static_cast<size_t>(i)); }
    const CString& operator[](int i) const { return GetAt(i); }
    int Add(const CString& s) { items_.push_back(s); return GetSize() - 1; }
    void RemoveAt(int i) { items_.erase(items_.begin() + i); }
    void RemoveAll() { items_.clear(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<CString> items_;
};

// Common base of the library's objects: only a virtual destructor.
class CObject {
public:
    virtual ~CObject() = default;
};

// Array that owns the objects it points to.
template <class T>
class COwningArray {
public:
    int GetSize() const { return static_cast<int>(items_.size()); }
    T* GetAt(int i) const { return items_.at(static_cast<size_t>(i)).get(); }
    T* operator[](int i) const { return GetAt(i); }
    int Add(std::unique_ptr<T> p) { items_.push_back(std::move(p)); return GetSize() - 1; }
    void RemoveAt(int i) { items_.erase(items_.begin() + i); }
    void RemoveAll() { items_.clear(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<std::unique_ptr<T>> items_;
};
