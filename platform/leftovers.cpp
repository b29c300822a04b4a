#include "platform/leftovers.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/files.h"

namespace {

// The pid of a name "<digits>" followed by `rest`; 0 when the name is not so.
long PidBefore(std::string_view text, std::string_view& rest) {
    size_t digits = 0;
    while (digits < text.size() && digits < 10 && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0 || digits == text.size()) return 0;
    rest = text.substr(digits);
    return std::strtol(std::string(text.substr(0, digits)).c_str(), nullptr, 10);
}

bool ProcessGone(long pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

bool SixNameChars(std::string_view s) {
    if (s.size() != 6) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

std::vector<std::string> NamesIn(const CString& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

bool Ours(const CString& path, bool folder) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid() &&
           (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
}

}  // namespace

CString MakePrivateTempFolder(const CString& prefix) {
    CString pattern = GetTempPathA() + prefix + "-" + std::to_string(::getpid()) + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) return CString();
    return CString(buf.data());
}

int RemoveLeftovers(const CString& folderPrefix, const CString& file) {
    int removed = 0;
    const CString temp = GetTempPathA();
    const std::string head = folderPrefix + "-";
    for (const std::string& name : NamesIn(temp)) {
        if (name.compare(0, head.size(), head) != 0) continue;
        std::string_view rest;
        const long pid = PidBefore(std::string_view(name).substr(head.size()), rest);
        if (rest.size() != 7 || rest[0] != '-' || !SixNameChars(rest.substr(1)) || !ProcessGone(pid)) continue;
        const CString path = JoinPath(temp, name);
        if (!Ours(path, true)) continue;
        std::error_code ec;
        std::filesystem::remove_all(path.c_str(), ec);
        if (!ec) ++removed;
    }
    if (file.IsEmpty()) return removed;
    const CString folder = FolderOf(file);
    // As CFileBeside names them, a long name cut the same way.
    const std::string lead = "." + file.Mid(file.ReverseFind('/') + 1).substr(0, kBesideNameLimit) + ".";
    for (const std::string& name : NamesIn(folder)) {
        if (name.compare(0, lead.size(), lead) != 0) continue;
        std::string_view rest;
        const long pid = PidBefore(std::string_view(name).substr(lead.size()), rest);
        // .NAME.<pid>.XXXXXX.tmp
        if (rest.size() != 11 || rest[0] != '.' || !SixNameChars(rest.substr(1, 6)) || rest.substr(7) != ".tmp" ||
            !ProcessGone(pid))
            continue;
        const CString path = JoinPath(folder, name);
        if (Ours(path, false) && ::unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}
