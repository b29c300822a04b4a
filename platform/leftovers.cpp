/*
 * Makes temporary folders whose names carry the process id, and clears away what ended processes
 * left behind. RemoveLeftovers looks through the temporary folder and, when a file is given,
 * through that file's folder. An entry is deleted only if its whole name has the expected shape,
 * its process is gone and OwnedByUs accepts it.
 */
#include "platform/leftovers.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/os.h"

namespace {

// The pid of a name "<digits>" followed by `rest`; 0 when the name is not so.
long PidBefore(std::string_view text, std::string_view& rest) {
    size_t digits = 0;
    while (digits < text.size() && digits < 10 && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // On failure rest is not touched, so the callers' empty view fails their length test and the 0
    // does not get as far as ProcessGone.
    if (digits == 0 || digits == text.size()) return 0;
    rest = text.substr(digits);
    return std::strtol(std::string(text.substr(0, digits)).c_str(), nullptr, 10);
}

bool SixNameChars(std::string_view s) {
    if (s.size() != 6) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

CString MakePrivateTempFolder(const CString& prefix) {
    // RemoveLeftovers recognises folders by this prefix-pid- pattern, so the two must change
    // together.
    return MakeUniqueFolder(GetTempPathA() + prefix + "-" + std::to_string(ProcessId()) + "-");
}

int RemoveLeftovers(const CString& folderPrefix, const CString& file) {
    int removed = 0;
    const CString temp = GetTempPathA();
    const std::string head = folderPrefix + "-";
    for (const std::string& name : NamesInFolder(temp)) {
        if (name.compare(0, head.size(), head) != 0) continue;
        std::string_view rest;
        const long pid = PidBefore(std::string_view(name).substr(head.size()), rest);
        // With the prefix "app", a match is app-4242-Ab12Cd: rest is "-Ab12Cd", seven characters.
        // The length is tested first because rest may be empty.
        if (rest.size() != 7 || rest[0] != '-' || !SixNameChars(rest.substr(1)) || !ProcessGone(pid)) continue;
        const CString path = JoinPath(temp, name);
        if (OwnedByUs(path, true) && RemoveTree(path)) ++removed;
    }
    if (file.IsEmpty()) return removed;
    const CString folder = FolderOf(file);
    // As CFileBeside names them, a long name cut the same way.
    const std::string lead = "." + file.Mid(LastPathSeparator(file) + 1).substr(0, kBesideNameLimit) + ".";
    for (const std::string& name : NamesInFolder(folder)) {
        if (name.compare(0, lead.size(), lead) != 0) continue;
        std::string_view rest;
        const long pid = PidBefore(std::string_view(name).substr(lead.size()), rest);
        // .NAME.<pid>.XXXXXX.tmp
        if (rest.size() != 11 || rest[0] != '.' || !SixNameChars(rest.substr(1, 6)) || rest.substr(7) != ".tmp" ||
            !ProcessGone(pid))
            continue;
        const CString path = JoinPath(folder, name);
        // Only removals that succeed are counted; a failed one is passed over and the loop goes
        // on.
        if (OwnedByUs(path, false) && RemoveFile(path)) ++removed;
    }
    return removed;
}
