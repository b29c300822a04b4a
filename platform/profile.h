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
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/cstring.h"

// Where the profile lives: in the folder the program's identity names by its
// environment variable if set, else $XDG_CONFIG_HOME, else ~/.config; the file
// is the identity's profile file.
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
    // The value Get gives for an entry that is there, without a copy: valid
    // until the next Set or the editor's end. False when the entry is missing.
    bool Peek(const CString& section, const CString& entry, std::string_view& value) const;
    // False for names or values that cannot live on one INI line (CR, LF,
    // "=" in the entry name, "]" in the section name, empty names). A value
    // that the read would change (surrounding blanks, enclosing quotes) is
    // written inside double quotes so that it reads back exactly.
    bool Set(const CString& section, const CString& entry, const CString& value);
    bool Changed() const { return changed_; }
    // The values Peek gives for the entries named prefix + 0, prefix + 1, ...
    // up to the first that is missing or empty, in that order:
    // each(index, value). Found in one pass over the section, so a list of
    // many entries costs little more than its bytes. The values are valid as
    // Peek's; each may Set entries it has been given.
    void ReadList(const CString& section, const CString& prefix,
                  const std::function<void(int, std::string_view)>& each) const;
    // True when an entry of the section whose name begins with the prefix
    // (compared as names are) was set in this edit.
    bool SetsEntriesStartingWith(const CString& section, const CString& prefix) const;
    // The same number for the same parse of the file's bytes, another for any
    // other; 0 when there is no file.
    uint64_t Generation() const;
    // No more entries than this can be read from it (entries of the file plus
    // entries set), for callers that size their storage once.
    size_t EntriesAtMost() const;
    // The whole file with the changes: every other byte as it was.
    std::string Text() const;

private:
    struct Change {
        CString value;
        std::optional<size_t> entryAt;   // where the name of the entry it replaces begins, if there is one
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

// Reads see what the file holds now, so a change by another program is seen.
// The file is read and parsed once for any number of reads: a read that finds
// it unchanged (same file, size and times, older than the read that cached it)
// takes the cached parse; otherwise it reads the bytes and parses them only
// when they differ. A save reads the bytes anew under its lock.
CString GetProfileString(const CString& section, const CString& entry, const CString& defaultValue);
// One read of the file for many entries. False, with the system's reason,
// when the file exists but could not be read (read then sees an empty one).
bool ReadProfile(const std::function<void(const CProfileEditor&)>& read, CString& reason);

class CProfileSnapshot;
// One locked save: edit changes what the file holds now, and the file is
// replaced once if anything changed. False, with the reason, when the file
// could not be read or written; it is then as it was. After a save, written
// (if given) shows what the file holds: the bytes written, or the file as
// read when nothing changed.
bool EditProfile(const std::function<void(CProfileEditor&)>& edit, CString& reason,
                 CProfileSnapshot* written = nullptr);

// What one read found, kept for a later look: Read shows what the file held
// then, whatever it holds by that time. Empty for a missing or unreadable file.
class CProfileSnapshot {
public:
    void Read(const std::function<void(const CProfileEditor&)>& read) const;
    uint64_t Generation() const;   // as CProfileEditor's

private:
    friend bool SnapshotProfile(CProfileSnapshot& snapshot, CString& reason);
    friend bool EditProfile(const std::function<void(CProfileEditor&)>& edit, CString& reason,
                            CProfileSnapshot* written);
    std::shared_ptr<CProfileText> file_;
};
// Takes the snapshot now; the result and the reason as ReadProfile's.
bool SnapshotProfile(CProfileSnapshot& snapshot, CString& reason);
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
