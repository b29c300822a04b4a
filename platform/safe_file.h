#pragma once
// The one way a finished file takes the place of an output (the conversion's
// IIF file, the profile): the old file stays whole until the new one is
// complete and on the disk, then one rename swaps them. Also the staging of
// an input that is not a plain file, since a run reads its input twice.
#include <string_view>

#include "platform/cstring.h"
#include "platform/files.h"

// What an output path names when a run starts. "-" means standard output.
struct OutputTarget {
    enum class Kind { Missing, Regular, Stream, Directory, Other };
    Kind kind = Kind::Missing;
    // Missing, Regular: the file that is replaced or created, after following
    // every symbolic link (a dangling link: its final target, created in that
    // target's folder). Otherwise the path as given (a device reached through
    // /proc/self/fd cannot be followed by name), "-" for standard output.
    CString path;
    CString shownPath;   // the path as the user gave it, for messages; "standard output" for "-"
    int fd = -1;         // Stream to standard output: 1; else -1
    int error = 0;       // Other: why the path could not be looked at (errno); 0 for a socket
};
OutputTarget ResolveOutputTarget(const CString& path);

struct ReplaceOptions {
    bool mustNotExist = false;   // the target did not exist when the run began
};

// Puts the finished file `from` (a complete temporary file, anywhere) in the
// place of the target.
// Missing, Regular: the old file's mode is kept, and its owner and group where
// the process may set them; a new file gets 0666 & ~umask. An old file that
// is read-only (no write bit, or not writable for this process) is refused
// with the cause "the file is read-only". The file is put on the disk, renamed
// into place (across file systems: copied beside the target first), and the
// folder is put on the disk. With mustNotExist a file that appeared meanwhile
// is not overwritten: the result is left beside it as NAME.new (NAME.new.1,
// ... when taken) and a CFileException names both (its NewName() is the
// result's path).
// Stream (a device, FIFO or standard output): the bytes are written into it;
// it is never replaced or removed.
// Directory, Other: refused.
// Every failure throws CFileException naming target.shownPath with the
// system's reason and leaves the old target as it was. `from` is removed once
// its content is in place; after a failure it is the caller's to remove.
void ReplaceWithFile(const CString& from, const OutputTarget& target, const ReplaceOptions& options = {});

// The same replacement for content held in memory: written into a temporary
// file in the target's own folder (named after the target and this process),
// then put in place as above. newFileMode is the mode of a target that does not
// exist yet. Throws CFileException; the temporary file never outlives a call.
void ReplaceWithContent(const CString& target, std::string_view content, unsigned newFileMode = 0600);

// An input as the run needs it: a regular file, read twice.
// A regular file, or a path that does not exist (the run reports that), is
// used as it is. A FIFO or pipe (e.g. /dev/fd/63 from a shell's <(...)) and
// "-" (standard input) are copied once into a new temporary file in
// GetTempPathA(), which Path() then names and the destructor removes. A device,
// a folder or a socket is refused: Open returns false and `problem` is a
// sentence naming the file. A failure while copying throws CFileException (no
// copy is left).
class CStagedInput {
public:
    CStagedInput() = default;
    ~CStagedInput();
    CStagedInput(const CStagedInput&) = delete;
    CStagedInput& operator=(const CStagedInput&) = delete;

    bool Open(const CString& path, CString& problem);
    const CString& Path() const { return path_; }
    bool IsCopy() const { return !copy_.IsEmpty(); }

private:
    void Copy(int in, const CString& shown);
    void RemoveCopy();

    CString path_;
    CString copy_;
};

// Test hook for the road a replacement that must not overwrite takes:
// 0 renameat2 with RENAME_NOREPLACE; 1 as on a file system without it (a hard
// link, then the temporary name removed); 2 as on one without hard links
// either (the name is claimed with O_EXCL, then renamed over).
void SetNoReplaceRoadForTesting(int road);
