/*
 * Answers registry calls by scanning the prefix's text file. An open joins the parent's path and
 * the sub-key, reads that one section into a heap object and hands out its address as the handle.
 * Queries on such a handle use the values held in memory, while a query on HKEY_CLASSES_ROOT
 * itself reads the file again. The set of live objects, shared by open, query and close, decides
 * whether a handle is accepted. The path mapping at the end shares only the prefix lookup with the
 * rest.
 */
#include "platform/registry.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/files.h"
#include "platform/textcodec.h"

// An open key: its path below HKEY_CLASSES_ROOT and its string values, read
// once when it was opened. Value names are held in upper case (A to Z).
struct RegKey {
    // Held without Software\Classes, which LoadKey puts in front; empty stands for
    // HKEY_CLASSES_ROOT itself.
    std::vector<CString> path;
    // The default value is stored under the empty name.
    std::map<CString, CString> values;
};

namespace {

// Holds plain pointers and frees nothing itself: RegOpenKeyExA adds a key, RegCloseKey takes it
// out and deletes it. A handle is usable only while its key is in here.
std::set<RegKey*>& OpenKeys() {
    static std::set<RegKey*> keys;
    return keys;
}

// An empty variable counts as unset. An empty result makes LoadKey report a missing key and
// MapWindowsPath return an empty path.
CString WinePrefix() {
    const char* env = std::getenv("WINEPREFIX");
    if (env && *env) return CString(env);
    const char* home = std::getenv("HOME");
    if (!home || !*home) return CString();
    return CString(home) + "/.wine";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads an escaped text of system.reg from s[i] up to the unescaped delimiter
// and leaves i on it. False when the delimiter never comes.
bool Unescape(std::string_view s, size_t& i, char delimiter, CString& out) {
    out.clear();
    unsigned pendingHigh = 0;   // first half of a UTF-16 pair
    auto emit = [&](unsigned unit) {
        if (unit >= 0xD800 && unit < 0xDC00) {
            pendingHigh = unit;
            return;
        }
        // Joins the two halves into one code point: \xd83d\xde00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600.
        if (unit >= 0xDC00 && unit < 0xE000 && pendingHigh) unit = 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00);
        pendingHigh = 0;
        AppendUtf8(out, unit);
    };
    while (i < s.size()) {
        char c = s[i];
        if (c == delimiter) return true;
        if (c != '\\' || i + 1 >= s.size()) {
            out += c;
            ++i;
            continue;
        }
        char e = s[i + 1];
        i += 2;
        if (e == 'x') {
            unsigned unit = 0;
            int digits = 0;
            // Takes at most four hex digits and stops early at anything else, so \x41 before a
            // quote gives 0x41.
            for (int d; digits < 4 && i < s.size() && (d = HexDigit(s[i])) >= 0; ++digits, ++i) unit = unit * 16 + static_cast<unsigned>(d);
            emit(unit);
        } else if (e >= '0' && e <= '7') {
            unsigned unit = static_cast<unsigned>(e - '0');
            for (int digits = 1; digits < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++digits, ++i)
                unit = unit * 8 + static_cast<unsigned>(s[i] - '0');
            emit(unit);
        } else {
            const char* from = "nrtabefv";
            const char* to = "\n\r\t\a\b\x1B\f\v";
            // A character outside the table, such as a backslash, quote or bracket, stands for
            // itself.
            const char* hit = std::strchr(from, e);
            out += hit ? to[hit - from] : e;
        }
    }
    return false;
}

std::vector<CString> SplitKeyPath(std::string_view path) {
    std::vector<CString> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t sep = path.find('\\', start);
        size_t stop = sep == std::string_view::npos ? path.size() : sep;
        // Empty components are dropped, so leading, doubled or trailing backslashes change
        // nothing.
        if (stop > start) parts.emplace_back(path.substr(start, stop - start));
        if (sep == std::string_view::npos) break;
        start = sep + 1;
    }
    return parts;
}

// True when path begins with prefix, compared component by component.
bool StartsWithKey(const std::vector<CString>& path, const std::vector<CString>& prefix) {
    if (path.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (!EqualsNoCaseAZ(path[i], prefix[i])) return false;
    return true;
}

// Splits a value line, @=... or "name"=..., into its name and the text after
// the '='. False for anything else.
bool SplitValueLine(std::string_view line, CString& name, std::string_view& data) {
    size_t i = 0;
    if (line.substr(0, 1) == "@") {
        name.clear();
        i = 1;
    } else if (line.substr(0, 1) == "\"") {
        i = 1;
        if (!Unescape(line, i, '"', name)) return false;
        // Unescape stopped on the closing quote; the '=' must follow it directly.
        ++i;
    } else {
        return false;
    }
    if (line.substr(i, 1) != "=") return false;
    data = line.substr(i + 1);
    return true;
}

// A plain string value: "...". Other forms (str(2):, hex:, dword:) are not.
bool ParseString(std::string_view data, CString& value) {
    if (data.substr(0, 1) != "\"") return false;
    size_t i = 1;
    return Unescape(data, i, '"', value);
}

// Reads the key's values from system.reg. False when the key does not exist.
bool LoadKey(RegKey& key) {
    CString prefix = WinePrefix();
    if (prefix.IsEmpty()) return false;
    std::vector<CString> target{"Software", "Classes"};
    target.insert(target.end(), key.path.begin(), key.path.end());
    CStdioFile file;
    if (!file.Open(prefix + "/system.reg", CStdioFile::modeRead | CStdioFile::typeText)) return false;
    bool found = false;
    bool inTarget = false;
    bool continued = false;   // inside a binary value that goes on over lines
    CString line;
    try {
        while (file.ReadString(line)) {
            bool endsWithBackslash = !line.IsEmpty() && line.back() == '\\';
            if (continued) {
                continued = endsWithBackslash;
                continue;
            }
            if (line.IsEmpty() || line[0] == ';' || line[0] == '#') continue;
            if (line[0] == '[') {
                // The target's own section ends at the next header, and nothing after it is
                // needed.
                if (inTarget) break;
                size_t i = 1;
                CString name;
                // Doubled backslashes come out single here, ready for SplitKeyPath. Text after the
                // ']' is ignored.
                if (!Unescape(line, i, ']', name)) continue;
                std::vector<CString> path = SplitKeyPath(name);
                if (!StartsWithKey(path, target)) continue;
                // The header of a sub-key is enough to prove that the key exists, but values are
                // taken only when the lengths match too. For .txt, the header of .txt\shell sets
                // found and leaves inTarget false.
                found = true;
                inTarget = path.size() == target.size();
                continue;
            }
            CString valueName, value;
            std::string_view data;
            if (!SplitValueLine(line, valueName, data)) continue;
            // Continuation lines are skipped up to and including the first without a final
            // backslash, in whatever section they stand. For strings, emplace keeps the first of
            // two names that differ only in case.
            if (data.substr(0, 3) == "hex") continued = endsWithBackslash;
            else if (inTarget && ParseString(data, value)) key.values.emplace(UpperAZ(valueName), value);
        }
    } catch (const CFileException&) {
        return false;
    }
    return found;
}

// Compares the pointer without dereferencing it, so a value outside the set gives nullptr.
// HKEY_CLASSES_ROOT is never in the set; callers handle it separately.
RegKey* Resolve(HKEY key) {
    RegKey* k = reinterpret_cast<RegKey*>(key);
    return OpenKeys().count(k) ? k : nullptr;
}

}  // namespace

LONG RegOpenKeyExA(HKEY root, const char* subKey, unsigned, unsigned, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    auto key = std::make_unique<RegKey>();
    if (root != HKEY_CLASSES_ROOT) {
        RegKey* parent = Resolve(root);
        if (!parent) return ERROR_INVALID_HANDLE;
        // Copied, so the child does not depend on the parent staying open.
        key->path = parent->path;
    }
    for (CString& part : SplitKeyPath(subKey ? subKey : "")) key->path.push_back(std::move(part));
    if (!LoadKey(*key)) return ERROR_FILE_NOT_FOUND;
    // Registered while the unique_ptr still owns the key: if insert throws, the key is freed and
    // *result stays null.
    OpenKeys().insert(key.get());
    *result = reinterpret_cast<HKEY>(key.release());
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* valueName, unsigned*, unsigned* type, unsigned char* data,
                      unsigned* size) {
    if (data && !size) return ERROR_INVALID_PARAMETER;
    RegKey rootKey;
    RegKey* k = Resolve(key);
    if (key == HKEY_CLASSES_ROOT) {
        // The root has no object of its own, so a temporary one with an empty path is filled for
        // this call.
        if (!LoadKey(rootKey)) return ERROR_FILE_NOT_FOUND;
        k = &rootKey;
    }
    if (!k) return ERROR_INVALID_HANDLE;
    auto it = k->values.find(UpperAZ(valueName ? valueName : ""));
    if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
    if (type) *type = REG_SZ;
    const CString& value = it->second;
    // Counts the terminating zero: "abc" needs 4, so a buffer of 3 gives ERROR_MORE_DATA with
    // *size set to 4. Without data the caller just learns the size, and without size only whether
    // the value exists.
    unsigned needed = static_cast<unsigned>(value.size() + 1);
    if (!size) return ERROR_SUCCESS;
    if (!data) {
        *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, value.data(), value.size());
    data[value.size()] = 0;
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    if (key == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
    RegKey* k = Resolve(key);
    if (!k) return ERROR_INVALID_HANDLE;
    // Taken out before the delete, so the set never holds a freed key.
    OpenKeys().erase(k);
    delete k;
    return ERROR_SUCCESS;
}

CString MapWindowsPath(const CString& windowsPath) {
    CString path = TrimBlanks(windowsPath);
    if (!path.empty() && path.front() == '"') path.erase(0, 1);
    if (!path.empty() && path.back() == '"') path.pop_back();
    if (path.size() < 2 || path[1] != ':') return CString();
    char drive = path[0];
    if (drive >= 'A' && drive <= 'Z') drive = static_cast<char>(drive - 'A' + 'a');
    if (drive < 'a' || drive > 'z') return CString();

    CString prefix = WinePrefix();
    struct stat st {};
    if (prefix.IsEmpty() || ::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return CString();
    CString root = prefix + "/dosdevices/" + drive + ":";
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // Only drive C has a fallback when its dosdevices entry is not a folder; other letters
        // stay unmapped.
        if (drive != 'c') return CString();
        root = prefix + "/drive_c";
    }

    std::vector<CString> parts;
    CString rest = path.Mid(2);
    // Remembered here because the loop drops empty parts. "C:\A\.\B\..\D\" becomes the parts A and
    // D, then root + "/A/D/".
    bool trailing = !rest.IsEmpty() && (rest.back() == '\\' || rest.back() == '/');
    size_t start = 0;
    while (start <= rest.size()) {
        size_t sep = rest.find_first_of("\\/", start);
        size_t stop = sep == std::string::npos ? rest.size() : sep;
        std::string_view part(rest.data() + start, stop - start);
        if (part == "..") {
            // At the drive's root there is nothing to pop, so ".." cannot climb out of the drive.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        if (sep == std::string::npos) break;
        start = sep + 1;
    }
    // The result is not checked for existence, and the components keep their spelling and case.
    CString out = root;
    for (const CString& part : parts) out += "/" + part;
    if (trailing) out += "/";
    return out;
}
