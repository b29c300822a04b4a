/*
 * Gives read access to string values below HKEY_CLASSES_ROOT through registry calls that take char
 * texts, leaving the system work to the native functions. Opening wraps the system's handle in a
 * heap object and records its pointer in one process-wide set. Querying and closing accept a key
 * only while it is in that set, and closing frees both handle and object. A separate helper
 * unquotes a path and checks that it begins with a drive.
 */
#include "platform/registry.h"

#include <cstring>
#include <set>

#include "platform/textcodec.h"
#include "platform/win32/registry_native.h"

// An open key: the system's handle.
struct RegKey {
    void* native = nullptr;
};

namespace {

std::set<RegKey*>& OpenKeys() {
    static std::set<RegKey*> keys;
    return keys;
}

// Compares the pointer only and never reads through it, so a null or unknown key is refused
// without touching its memory.
RegKey* Resolve(HKEY key) { return OpenKeys().count(key) ? key : nullptr; }

}  // namespace

LONG RegOpenKeyExA(HKEY root, const char* subKey, unsigned, unsigned, HKEY* result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (root != HKEY_CLASSES_ROOT) return ERROR_INVALID_HANDLE;
    long error = 0;
    void* native = OpenClassesRootKey(subKey ? CString(subKey) : CString(), error);
    if (native == nullptr) return error;
    auto* key = new RegKey{native};
    OpenKeys().insert(key);
    *result = key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* valueName, unsigned* reserved, unsigned* type, unsigned char* data,
                      unsigned* size) {
    RegKey* k = Resolve(key);
    if (!k) return ERROR_INVALID_HANDLE;
    if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
    CString value;
    const long rc = QueryStringValue(k->native, valueName ? CString(valueName) : CString(), value);
    if (rc != ERROR_SUCCESS) return rc;
    if (type) *type = REG_SZ;
    const unsigned needed = static_cast<unsigned>(value.size() + 1);
    // Without a buffer this is a size query: for "abc" it reports 4, the text's bytes plus the
    // terminating zero.
    if (data == nullptr) {
        if (size) *size = needed;
        return ERROR_SUCCESS;
    }
    if (size == nullptr) return ERROR_INVALID_PARAMETER;
    // Too small a buffer gets no partial text, only the size to retry with.
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, value.c_str(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    if (key == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
    RegKey* k = Resolve(key);
    if (!k) return ERROR_INVALID_HANDLE;
    CloseKey(k->native);
    OpenKeys().erase(k);
    delete k;
    return ERROR_SUCCESS;
}

// On Windows a Windows path is a path here: only the quotes of a command
// line go.
CString MapWindowsPath(const CString& windowsPath) {
    CString path = TrimBlanks(windowsPath);
    if (!path.empty() && path.front() == '"') path.erase(0, 1);
    if (!path.empty() && path.back() == '"') path.pop_back();
    // "C:\a" passes; a relative or \\server path gives an empty result.
    if (path.size() < 2 || path[1] != ':') return CString();
    const char drive = path[0];
    if (!((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z'))) return CString();
    return path;
}
