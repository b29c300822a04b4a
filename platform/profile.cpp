#include "platform/profile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/files.h"

namespace {

CString g_profilePath;
long long g_failAfterBytes = -1;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

CString EnvOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? CString(v) : CString();
}

CString HomeFolder() {
    CString home = EnvOrEmpty("HOME");
    if (!home.IsEmpty()) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return CString(pw->pw_dir);
    return CString();
}

// One line of the file: [begin, contentEnd) is the text without its line
// end, [contentEnd, next) the line end (LF, CR LF, or nothing at the end).
struct IniLine {
    enum Kind { Other, Section, Entry } kind = Other;
    size_t begin = 0;
    size_t textBegin = 0;   // after a byte-order mark and leading blanks
    size_t contentEnd = 0;
    size_t next = 0;
    CString name;           // section or entry name, trimmed
    size_t valueBegin = 0;  // entries: just after '='
};

std::vector<IniLine> ParseLines(const std::string& text) {
    std::vector<IniLine> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        IniLine line;
        line.begin = pos;
        size_t lf = text.find('\n', pos);
        line.next = lf == std::string::npos ? text.size() : lf + 1;
        line.contentEnd = lf == std::string::npos ? text.size() : lf;
        if (line.contentEnd > pos && text[line.contentEnd - 1] == '\r') --line.contentEnd;
        size_t t = pos;
        if (pos == 0 && std::string_view(text).substr(0, 3) == kBom) t = 3;
        while (t < line.contentEnd && IsBlankChar(text[t])) ++t;
        line.textBegin = t;
        std::string_view body(text.data() + t, line.contentEnd - t);
        if (!body.empty() && body[0] == '[') {
            size_t close = body.rfind(']');
            if (close != std::string_view::npos && close > 0) {
                line.kind = IniLine::Section;
                line.name = TrimBlanks(body.substr(1, close - 1));
            }
        } else if (!body.empty() && body[0] != ';') {
            size_t eq = body.find('=');
            if (eq != std::string_view::npos) {
                line.kind = IniLine::Entry;
                line.name = TrimBlanks(body.substr(0, eq));
                line.valueBegin = t + eq + 1;
            }
        }
        lines.push_back(std::move(line));
        pos = lines.back().next;
    }
    return lines;
}

bool SameName(std::string_view a, std::string_view b) { return EqualsNoCaseAZ(TrimBlanks(a), TrimBlanks(b)); }

struct Location {
    std::optional<size_t> section;   // index of the first matching section header
    std::optional<size_t> entry;     // index of the first matching entry in it
    size_t lastInSection = 0;        // the header or the last entry of the section
};

Location Locate(const std::vector<IniLine>& lines, const CString& section, const CString& entry) {
    Location at;
    for (size_t i = 0; i < lines.size(); ++i) {
        const IniLine& line = lines[i];
        if (line.kind == IniLine::Section) {
            if (at.section) break;   // the first section of that name is the one
            if (SameName(line.name, section)) at.section = at.lastInSection = i;
        } else if (at.section && line.kind == IniLine::Entry) {
            at.lastInSection = i;
            if (SameName(line.name, entry)) {
                at.entry = i;
                break;
            }
        }
    }
    return at;
}

CString DecodeValue(std::string_view raw, size_t limit = kProfileValueMax) {
    CString v = TrimBlanks(raw);
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    if (v.size() > limit) v.resize(limit);
    return v;
}

// Written so that DecodeValue gives the value back unchanged.
CString EncodeValue(const CString& value) {
    bool quoted = value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0];
    if (quoted || TrimBlanks(value).size() != value.size()) return "\"" + value + "\"";
    return value;
}

enum class ReadResult { Ok, Missing, Failed };

// The file as last read. Every read reads the file again, so a change by
// anyone is seen; only the parse is kept while the bytes stay the same, so a
// list of many entries read one by one is parsed once, not once per entry.
struct ProfileFile {
    CString path;
    mode_t mode = 0;
    std::string text;
    std::vector<IniLine> lines;

    // The raw text after the '=' of an entry line.
    std::string_view ValueText(size_t i) const {
        return std::string_view(text).substr(lines[i].valueBegin, lines[i].contentEnd - lines[i].valueBegin);
    }
};

ProfileFile g_cache;

ReadResult LoadProfile(const CString& path, const ProfileFile*& file) {
    file = nullptr;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadResult::Failed;
    }
    std::string text;
    text.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return ReadResult::Failed;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (g_cache.path != path || g_cache.text != text) {
        g_cache.path = path;
        g_cache.lines = ParseLines(text);
        g_cache.text = std::move(text);
    }
    g_cache.mode = st.st_mode;
    file = &g_cache;
    return ReadResult::Ok;
}

bool MakeFolders(const CString& folder) {
    if (folder.IsEmpty()) return true;
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i != folder.size() && folder[i] != '/') continue;
        CString part = folder.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAllCounted(int fd, const std::string& text) {
    size_t limit = text.size();
    bool failLate = false;
    if (g_failAfterBytes >= 0 && static_cast<unsigned long long>(g_failAfterBytes) < text.size() + 1) {
        limit = static_cast<size_t>(g_failAfterBytes);
        failLate = true;
    }
    const char* data = text.data();
    size_t left = limit;
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (failLate) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

// Replaces path by text: a temporary file in the same folder, flushed to the
// disk, then renamed over the old one, so a crash leaves old or new whole.
bool ReplaceFile(const CString& path, const std::string& text, std::optional<mode_t> mode) {
    const CString folder = FolderOf(path);
    const CString base = path.Mid(path.ReverseFind('/') + 1);
    if (!MakeFolders(folder)) return false;
    CString temp = folder + "/." + base + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());   // O_EXCL, mode 0600
    if (fd < 0) return false;
    bool ok = (!mode || ::fchmod(fd, *mode & 07777) == 0) && WriteAllCounted(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(name.data(), path.c_str()) != 0) {
        ::unlink(name.data());
        return false;
    }
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);   // makes the rename itself durable
        ::close(dir);
    }
    return true;
}

bool StorableName(const CString& name) {
    return !TrimBlanks(name).empty() && name.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

CString DefaultProfilePath() {
    CString folder = EnvOrEmpty("VELTRANE_CONFIG_DIR");
    if (folder.IsEmpty()) {
        folder = EnvOrEmpty("XDG_CONFIG_HOME");
        if (folder.IsEmpty() || folder[0] != '/') folder = HomeFolder() + "/.config";
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/veltrane.INI";
}

void SetProfilePath(const CString& path) { g_profilePath = path; }

CString GetProfilePath() { return g_profilePath.IsEmpty() ? DefaultProfilePath() : g_profilePath; }

void FailProfileWritesAfterForTesting(long long bytes) { g_failAfterBytes = bytes; }

CString GetProfileString(const CString& section, const CString& entry, const CString& defaultValue) {
    const ProfileFile* file = nullptr;
    if (LoadProfile(GetProfilePath(), file) == ReadResult::Ok) {
        Location at = Locate(file->lines, section, entry);
        if (at.entry) return DecodeValue(file->ValueText(*at.entry));
    }
    // As Windows does: trailing spaces of the default are dropped.
    CString value = defaultValue;
    while (!value.empty() && value.back() == ' ') value.pop_back();
    if (value.size() > kProfileValueMax) value.resize(kProfileValueMax);
    return value;
}

bool WriteProfileString(const CString& section, const CString& entry, const CString& value) {
    if (!StorableName(section) || !StorableName(entry) || value.find_first_of("\r\n") != std::string::npos)
        return false;
    if (section.find(']') != std::string::npos || entry.find('=') != std::string::npos) return false;
    CString trimmedEntry = TrimBlanks(entry);
    if (trimmedEntry[0] == ';' || trimmedEntry[0] == '[') return false;

    CString path = GetProfilePath();
    // Write through a link to the file it points at, keeping the link.
    if (char real[PATH_MAX]; ::realpath(path.c_str(), real)) path = real;

    const ProfileFile* file = nullptr;
    ReadResult read = LoadProfile(path, file);
    if (read == ReadResult::Failed) return false;   // never replace what we could not read
    static const ProfileFile kNoFile;
    if (!file) file = &kNoFile;
    std::optional<mode_t> mode;
    if (read == ReadResult::Ok) {
        if (::access(path.c_str(), W_OK) != 0) return false;   // a read-only profile stays as it is
        mode = file->mode;
    }
    const std::string& text = file->text;
    const std::vector<IniLine>& lines = file->lines;
    Location at = Locate(lines, section, entry);
    // Writing what is already there would only cost a flush to the disk.
    if (at.entry && DecodeValue(file->ValueText(*at.entry), std::string::npos) == value) return true;

    size_t firstLf = text.find('\n');
    std::string eol = (firstLf == std::string::npos || (firstLf > 0 && text[firstLf - 1] == '\r')) ? "\r\n" : "\n";
    CString encoded = EncodeValue(value);
    std::string out;
    out.reserve(text.size() + entry.size() + encoded.size() + section.size() + 8);
    if (at.entry) {
        const IniLine& line = lines[*at.entry];
        size_t nameEnd = text.find('=', line.textBegin);
        size_t nameStart = line.textBegin;
        while (nameEnd > nameStart && IsBlankChar(text[nameEnd - 1])) --nameEnd;
        out.append(text, 0, nameStart);
        out.append(text, nameStart, nameEnd - nameStart);
        out += '=';
        out += encoded;
        out.append(text, line.contentEnd, std::string::npos);
    } else if (at.section) {
        const IniLine& anchor = lines[at.lastInSection];
        out.append(text, 0, anchor.next);
        if (anchor.next == anchor.contentEnd) out += eol;   // the last line had no end
        out += trimmedEntry + "=" + encoded + eol;
        out.append(text, anchor.next, std::string::npos);
    } else {
        out = text;
        if (!out.empty() && out.back() != '\n') out += eol;
        if (!lines.empty() && lines.back().textBegin != lines.back().contentEnd) out += eol;
        out += "[" + TrimBlanks(section) + "]" + eol + trimmedEntry + "=" + encoded + eol;
    }
    return ReplaceFile(path, out, mode);
}
