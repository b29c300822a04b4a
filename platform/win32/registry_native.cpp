/*
 * Makes the wide-character Windows calls behind the registry functions, converting names to UTF-16
 * on the way in and values to UTF-8 on the way out.
 */
#include "platform/win32/registry_native.h"

#include <windows.h>

#include <string>

#include "platform/win32/wide.h"

void* OpenClassesRootKey(const CString& subKey, long& error) {
    HKEY key = nullptr;
    error = RegOpenKeyExW(HKEY_CLASSES_ROOT, Wide(subKey).c_str(), 0, KEY_READ, &key);
    return error == ERROR_SUCCESS ? key : nullptr;
}

long QueryStringValue(void* key, const CString& name, CString& value) {
    const std::wstring wideName = Wide(name);
    DWORD type = 0;
    DWORD bytes = 0;
    LONG rc = RegQueryValueExW(static_cast<HKEY>(key), wideName.c_str(), nullptr, &type, nullptr, &bytes);
    if (rc != ERROR_SUCCESS) return rc;
    if (type != REG_SZ) return ERROR_FILE_NOT_FOUND;
    // The stored text may lack its terminator, so there is room for one more unit. "abc" with its
    // zero takes 8 bytes: 5 units are offered, 4 come back, and trimming the zero leaves 3.
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    rc = RegQueryValueExW(static_cast<HKEY>(key), wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                          &bytes);
    if (rc != ERROR_SUCCESS) return rc;
    text.resize(bytes / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    value = Utf8(text);
    return ERROR_SUCCESS;
}

void CloseKey(void* key) { RegCloseKey(static_cast<HKEY>(key)); }
