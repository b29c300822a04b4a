#include "platform/profile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/safe_file.h"

namespace {

CString g_profilePath;
CString g_lastError;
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
// end, [contentEnd, next) the line end (LF, CR LF, a lone CR, or nothing at
// the end of the file).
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
        // Every kind of line end ends a line, so a file edited on any system
        // reads the same, its last line included.
        size_t end = text.find_first_of("\r\n", pos);
        line.contentEnd = end == std::string::npos ? text.size() : end;
        line.next = line.contentEnd;
        if (end != std::string::npos) {
            line.next = end + 1;
            if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') line.next = end + 2;
        }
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

// Names compare trimmed and without regard to the case of A to Z.
CString NameKey(std::string_view name) { return ComparisonForm(name); }
CString EntryKey(std::string_view section, std::string_view entry) {
    return NameKey(section) + '\n' + NameKey(entry);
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

bool StorableName(const CString& name) {
    return !TrimBlanks(name).empty() && name.find_first_of("\r\n") == std::string::npos;
}

bool Storable(const CString& section, const CString& entry, const CString& value) {
    if (!StorableName(section) || !StorableName(entry) || value.find_first_of("\r\n") != std::string::npos)
        return false;
    if (section.find(']') != std::string::npos || entry.find('=') != std::string::npos) return false;
    const CString trimmedEntry = TrimBlanks(entry);
    return trimmedEntry[0] != ';' && trimmedEntry[0] != '[';
}

// True for an empty text or one whose last line (its end ignored) is blank.
bool LastLineBlank(std::string_view text) {
    if (text.empty()) return true;
    size_t end = text.size();
    if (end >= 2 && text.substr(end - 2) == "\r\n") end -= 2;
    else if (text[end - 1] == '\n' || text[end - 1] == '\r') end -= 1;
    const size_t before = end == 0 ? std::string_view::npos : text.find_last_of("\r\n", end - 1);
    const size_t start = before == std::string_view::npos ? 0 : before + 1;
    return TrimBlanks(text.substr(start, end - start)).empty();
}

struct NameHash {
    size_t operator()(const CString& s) const { return std::hash<std::string>()(s); }
};

}  // namespace

// ---- the parsed file -------------------------------------------------------

// The text of the file with an index of its entries. Only the first section
// of a name counts, and in it the first entry of a name, as on Windows.
struct CProfileText {
    std::string text;
    std::vector<IniLine> lines;
    std::unordered_map<CString, size_t, NameHash> entries;    // EntryKey -> line
    std::unordered_map<CString, size_t, NameHash> sections;   // NameKey -> the header or the last entry of the section

    void Parse(std::string bytes) {
        text = std::move(bytes);
        lines = ParseLines(text);
        entries.clear();
        sections.clear();
        std::unordered_map<CString, bool, NameHash> seen;
        const CString* current = nullptr;   // the key of a section that counts
        CString currentKey;
        for (size_t i = 0; i < lines.size(); ++i) {
            const IniLine& line = lines[i];
            if (line.kind == IniLine::Section) {
                currentKey = NameKey(line.name);
                current = nullptr;
                if (!seen[currentKey]) {
                    seen[currentKey] = true;
                    sections[currentKey] = i;
                    current = &currentKey;
                }
            } else if (current && line.kind == IniLine::Entry) {
                sections[*current] = i;
                entries.emplace(*current + '\n' + NameKey(line.name), i);
            }
        }
    }
    std::string_view ValueText(size_t i) const {
        return std::string_view(text).substr(lines[i].valueBegin, lines[i].contentEnd - lines[i].valueBegin);
    }
    std::optional<size_t> Find(const CString& section, const CString& entry) const {
        auto it = entries.find(EntryKey(section, entry));
        if (it == entries.end()) return std::nullopt;
        return it->second;
    }
};

namespace {

enum class ReadResult { Ok, Missing, Failed };

// The file as last read. Every read reads the file again, so a change by
// anyone is seen; only the parse is kept while the bytes stay the same.
struct ProfileCache {
    CString path;
    CProfileText file;
    bool valid = false;
};
ProfileCache g_cache;

// Per profile path: the first read of it failed, so it is never written.
struct Frozen {
    CString path;
    CString reason;
    bool checked = false;
};
Frozen g_frozen;

ReadResult ReadBytes(const CString& path, std::string& text, int& err) {
    err = 0;
    CFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        err = errno;
        return err == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        err = S_ISDIR(st.st_mode) ? EISDIR : (errno ? errno : EINVAL);
        return ReadResult::Failed;
    }
    text.clear();
    text.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.Get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            return ReadResult::Failed;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    return ReadResult::Ok;
}

// Reads the profile; a file that is not there reads as an empty one.
ReadResult LoadProfile(const CString& path, const CProfileText*& file, int& err) {
    static const CProfileText kNoFile;
    file = &kNoFile;
    std::string text;
    const ReadResult result = ReadBytes(path, text, err);
    // The first read decides whether this program may ever write the file:
    // one it could not read would lose what it holds.
    if (!g_frozen.checked || g_frozen.path != path) {
        g_frozen = Frozen{path, CString(), true};
        if (result == ReadResult::Failed) g_frozen.reason = std::strerror(err);
    }
    if (result != ReadResult::Ok) return result;
    if (!g_cache.valid || g_cache.path != path || g_cache.file.text != text) {
        g_cache.path = path;
        g_cache.file.Parse(std::move(text));
        g_cache.valid = true;
    }
    file = &g_cache.file;
    return ReadResult::Ok;
}

bool MakeFolders(const CString& folder, int& err) {
    err = 0;
    if (folder.IsEmpty()) return true;
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i != folder.size() && folder[i] != '/') continue;
        CString part = folder.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            err = errno;
            return false;
        }
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) err = errno;
    else if (!S_ISDIR(st.st_mode)) err = ENOTDIR;
    return err == 0;
}

// The profile file itself: through a link to the file it points at.
CString ProfileFilePath() {
    CString path = GetProfilePath();
    if (char real[PATH_MAX]; ::realpath(path.c_str(), real)) path = real;
    return path;
}

}  // namespace

// ---- CProfileEditor ----------------------------------------------------------

CProfileEditor::CProfileEditor(const CProfileText& file) : file_(file) {}
CProfileEditor::~CProfileEditor() = default;

CString CProfileEditor::Get(const CString& section, const CString& entry, const CString& defaultValue) const {
    const CString key = EntryKey(section, entry);
    if (auto it = values_.find(key); it != values_.end()) return it->second.value.substr(0, kProfileValueMax);
    if (auto line = file_.Find(section, entry)) return DecodeValue(file_.ValueText(*line));
    CString value = defaultValue;
    while (!value.empty() && value.back() == ' ') value.pop_back();
    if (value.size() > kProfileValueMax) value.resize(kProfileValueMax);
    return value;
}

bool CProfileEditor::Set(const CString& section, const CString& entry, const CString& value) {
    if (!Storable(section, entry, value)) return false;
    const CString key = EntryKey(section, entry);
    if (auto it = values_.find(key); it != values_.end()) {
        if (it->second.value != value) {
            it->second.value = value;
            changed_ = true;
        }
        return true;
    }
    const std::optional<size_t> line = file_.Find(section, entry);
    // Writing what is already there changes nothing.
    if (line && DecodeValue(file_.ValueText(*line), std::string::npos) == value) return true;
    Change change;
    change.value = value;
    change.line = line;
    change.section = TrimBlanks(section);
    change.entry = TrimBlanks(entry);
    change.order = values_.size();
    values_.emplace(key, std::move(change));
    changed_ = true;
    return true;
}

std::string CProfileEditor::Text() const {
    const std::string& text = file_.text;
    const std::vector<IniLine>& lines = file_.lines;
    // New lines end as the file's first line does; CR LF in a new file.
    std::string eol = "\r\n";
    if (!lines.empty() && lines.front().next > lines.front().contentEnd)
        eol = text.substr(lines.front().contentEnd, lines.front().next - lines.front().contentEnd);

    // What goes where: changed lines, entries added after a section's last
    // line, and new sections at the end, each in the order they were set.
    std::map<size_t, const Change*> replaced;
    std::map<size_t, std::vector<const Change*>> appended;
    std::vector<CString> newSections;
    std::unordered_map<CString, std::vector<const Change*>, NameHash> inNewSections;
    std::vector<const Change*> ordered(values_.size());
    for (const auto& [key, change] : values_) ordered[change.order] = &change;
    for (const Change* change : ordered) {
        if (change->line) {
            replaced[*change->line] = change;
            continue;
        }
        const CString sectionKey = NameKey(change->section);
        if (auto it = file_.sections.find(sectionKey); it != file_.sections.end()) {
            appended[it->second].push_back(change);
            continue;
        }
        auto& list = inNewSections[sectionKey];
        if (list.empty()) newSections.push_back(change->section);
        list.push_back(change);
    }

    std::string out;
    out.reserve(text.size() + values_.size() * 48 + 64);
    for (size_t i = 0; i < lines.size(); ++i) {
        const IniLine& line = lines[i];
        if (auto it = replaced.find(i); it != replaced.end()) {
            size_t nameEnd = text.find('=', line.textBegin);
            size_t nameStart = line.textBegin;
            while (nameEnd > nameStart && IsBlankChar(text[nameEnd - 1])) --nameEnd;
            out.append(text, line.begin, nameEnd - line.begin);
            out += '=';
            out += EncodeValue(it->second->value);
            out.append(text, line.contentEnd, line.next - line.contentEnd);
        } else {
            out.append(text, line.begin, line.next - line.begin);
        }
        if (auto it = appended.find(i); it != appended.end()) {
            if (line.next == line.contentEnd) out += eol;   // the last line had no end
            for (const Change* change : it->second) out += change->entry + "=" + EncodeValue(change->value) + eol;
        }
    }
    for (const CString& section : newSections) {
        if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += eol;
        if (!LastLineBlank(out)) out += eol;   // a blank line before a new section
        out += "[" + section + "]" + eol;
        for (const Change* change : inNewSections[NameKey(section)])
            out += change->entry + "=" + EncodeValue(change->value) + eol;
    }
    return out;
}

// ---- public operations -----------------------------------------------------

CString DefaultProfilePath() {
    CString folder = EnvOrEmpty("VELTRANE_CONFIG_DIR");
    if (folder.IsEmpty()) {
        folder = EnvOrEmpty("XDG_CONFIG_HOME");
        if (folder.IsEmpty() || folder[0] != '/') folder = HomeFolder() + "/.config";
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/veltrane.INI";
}

void SetProfilePath(const CString& path) {
    g_profilePath = path;
    g_frozen = Frozen{};
}

CString GetProfilePath() { return g_profilePath.IsEmpty() ? DefaultProfilePath() : g_profilePath; }

void FailProfileWritesAfterForTesting(long long bytes) {
    g_failAfterBytes = bytes;
    FailWritesAfterForTesting(bytes);
}

bool ProfileUnreadable(CString& reason) {
    const CString path = ProfileFilePath();
    if (!g_frozen.checked || g_frozen.path != path) {
        const CProfileText* file = nullptr;
        int err = 0;
        LoadProfile(path, file, err);
    }
    reason = g_frozen.reason;
    return !reason.IsEmpty();
}

CString GetProfileString(const CString& section, const CString& entry, const CString& defaultValue) {
    const CProfileText* file = nullptr;
    int err = 0;
    LoadProfile(ProfileFilePath(), file, err);
    return CProfileEditor(*file).Get(section, entry, defaultValue);
}

bool ReadProfile(const std::function<void(const CProfileEditor&)>& read, CString& reason) {
    const CProfileText* file = nullptr;
    int err = 0;
    const bool ok = LoadProfile(ProfileFilePath(), file, err) != ReadResult::Failed;
    reason = ok ? CString() : CString(std::strerror(err));
    read(CProfileEditor(*file));
    return ok;
}

bool EditProfile(const std::function<void(CProfileEditor&)>& edit, CString& reason) {
    reason.clear();
    const CString path = ProfileFilePath();
    if (CString frozen; ProfileUnreadable(frozen)) {
        reason = "it could not be read (" + frozen + "), so it is left as it is";
        return false;
    }

    int err = 0;
    if (!MakeFolders(FolderOf(path), err)) {
        reason = std::strerror(err);
        return false;
    }
    // One program at a time: the lock file beside the profile is held while
    // the file is read, changed and replaced.
    CFd lock(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.Get() < 0) {
        reason = std::strerror(errno);
        return false;
    }
    while (::flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            reason = std::strerror(errno);
            return false;
        }
    }
    const CProfileText* file = nullptr;
    const ReadResult read = LoadProfile(path, file, err);
    if (read == ReadResult::Failed) {
        reason = std::strerror(err);   // never replace what could not be read
        return false;
    }
    CProfileEditor editor(*file);
    edit(editor);
    if (!editor.Changed()) return true;
    if (read == ReadResult::Ok && ::access(path.c_str(), W_OK) != 0) {
        reason = "the file is read-only";
        return false;
    }
    try {
        if (g_failAfterBytes >= 0) FailWritesAfterForTesting(g_failAfterBytes);   // every save, not just the next
        ReplaceWithContent(path, editor.Text(), 0600);
    } catch (const CFileException& error) {
        reason = error.Cause();
        return false;
    }
    return true;
}

bool WriteProfileString(const CString& section, const CString& entry, const CString& value) {
    if (!Storable(section, entry, value)) return false;
    CString reason;
    const bool ok = EditProfile([&](CProfileEditor& editor) { editor.Set(section, entry, value); }, reason);
    g_lastError = ok ? CString() : reason;
    return ok;
}

const CString& GetLastProfileError() { return g_lastError; }
