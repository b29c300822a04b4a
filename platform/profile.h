#pragma once
// The profile: an initialisation file with Windows INI semantics.
// Sections and entry names are case-insensitive; a value read is trimmed of
// surrounding blanks and one pair of enclosing quotes and is at most 4095
// characters. CR, LF and CR LF all end a line.
// Every save holds a lock (flock on NAME.lock beside the file), reads the
// file anew, applies this program's own changes to what it read and replaces
// the file once (temporary file in the same folder, fsync, rename, fsync of
// the folder): a crash leaves the old or the new file, and two programs at
// once lose nothing. A profile whose first read failed is never written.
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/cstring.h"

// Where the profile lives: $VELTRANE_CONFIG_DIR if set, else $XDG_CONFIG_HOME,
// else ~/.config; the file is named after the window program, "veltrane.INI".
CString DefaultProfilePath();
// Points the profile at another file (tests, the batch converter's --profile).
// An empty path goes back to the default.
void SetProfilePath(const CString& path);
CString GetProfilePath();

struct CProfileText;

// The profile as one read found it, with the changes set on it so far.
class CProfileEditor {
public:
    explicit CProfileEditor(const CProfileText& file);
    ~CProfileEditor();
    CProfileEditor(const CProfileEditor&) = delete;
    CProfileEditor& operator=(const CProfileEditor&) = delete;

    CString Get(const CString& section, const CString& entry, const CString& defaultValue) const;
    // False for names or values that cannot live on one INI line (CR, LF,
    // "=" in the entry name, "]" in the section name, empty names). A value
    // that the read would change (surrounding blanks, enclosing quotes) is
    // written inside double quotes so that it reads back exactly.
    bool Set(const CString& section, const CString& entry, const CString& value);
    bool Changed() const { return changed_; }
    // The whole file with the changes: every other byte as it was.
    std::string Text() const;

private:
    struct Change {
        CString value;
        std::optional<size_t> line;   // the line it replaces, if the entry exists
        CString section;
        CString entry;
        size_t order = 0;
    };
    struct KeyHash {
        size_t operator()(const CString& s) const { return std::hash<std::string>()(s); }
    };
    const CProfileText& file_;
    std::unordered_map<CString, Change, KeyHash> values_;
    bool changed_ = false;
};

// Reads always come from the file, so a change by another program is seen.
CString GetProfileString(const CString& section, const CString& entry, const CString& defaultValue);
// One read of the file for many entries. False, with the system's reason,
// when the file exists but could not be read (read then sees an empty one).
bool ReadProfile(const std::function<void(const CProfileEditor&)>& read, CString& reason);
// One locked save: edit changes what the file holds now, and the file is
// replaced once if anything changed. False, with the reason, when the file
// could not be read or written; it is then as it was.
bool EditProfile(const std::function<void(CProfileEditor&)>& edit, CString& reason);
// One entry through EditProfile. False when it could not be stored or saved;
// GetLastProfileError() then gives the reason (empty for a refused name).
bool WriteProfileString(const CString& section, const CString& entry, const CString& value);
const CString& GetLastProfileError();

// True, with the reason, when the profile exists but its first read failed:
// the program then goes on without it and never writes it.
bool ProfileUnreadable(CString& reason);

// Longest value a read returns.
inline constexpr size_t kProfileValueMax = 4095;

// Test hook: when bytes >= 0, every profile write fails (as a full disk would)
// after that many bytes of the new file are written. -1 turns it off.
void FailProfileWritesAfterForTesting(long long bytes);

// The program's own section.
inline constexpr const char* kProfileSection = "Pelorin";
