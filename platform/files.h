#pragma once
// Files: text files with the program's line rules, file status, remove and
// rename, the current directory and temporary files.
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/cstring.h"

// What was being done when a file operation failed; it picks the wording of
// the file-error box.
enum class FileOperation { Access, Open, Read, Write, Remove, Rename };

// Raised by the file operations that the class library lets throw
// (Remove, Rename, read and write errors). Names the file and the cause.
class CFileException : public std::runtime_error {
public:
    CFileException(CString fileName, CString cause, int osError);
    // newName: the target of a rename, otherwise empty.
    CFileException(FileOperation operation, CString fileName, CString cause, int osError,
                   CString newName = CString());
    // The cause is the system's text for the error number.
    static CFileException FromErrno(FileOperation operation, const CString& fileName, int osError,
                                    const CString& newName = CString());
    const CString& FileName() const { return fileName_; }
    const CString& Cause() const { return cause_; }
    int OsError() const { return osError_; }
    FileOperation Operation() const { return operation_; }
    const CString& NewName() const { return newName_; }

private:
    FileOperation operation_ = FileOperation::Access;
    CString fileName_;
    CString cause_;
    int osError_;
    CString newName_;
};

struct CFileStatus {
    bool isDirectory = false;
    bool readOnly = false;
    long long size = 0;
    std::time_t mtime = 0;
};

class CFile {
public:
    // False when the path does not exist.
    static bool GetStatus(const CString& path, CFileStatus& status);
    static void Remove(const CString& path);                        // throws CFileException
    static void Rename(const CString& from, const CString& to);     // throws CFileException
    // Opening for reading as an existence test: true for a readable regular
    // file. Never waits: a FIFO or device counts as not openable.
    static bool CanOpenForReading(const CString& path);
};

// A text file. Reading: a line ends at LF and a CR right before it is dropped;
// the last line needs no end; a UTF-8 byte-order mark at the start is skipped;
// a file whose first line end is a CR not followed by LF is a classic Mac file,
// in which CR, CR LF and LF each end a line. No limit on line length.
// Writing: "\n" is written as CR LF.
// Both directions go through a buffer of their own, so a large file takes
// few system calls; a write error may show at a later write or at Close.
class CStdioFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeCreate = 0x1000,   // create or empty
        typeText = 0x4000,
    };
    CStdioFile() = default;
    ~CStdioFile();
    CStdioFile(const CStdioFile&) = delete;
    CStdioFile& operator=(const CStdioFile&) = delete;

    // False when the file cannot be opened (a directory cannot be opened);
    // then *error, when given, says why.
    bool Open(const CString& path, unsigned flags, CFileException* error = nullptr);
    bool IsOpen() const { return fd_ >= 0; }
    // False at the end of the file. Throws CFileException on a read error.
    bool ReadString(CString& line);
    // The same, as a view of the next line in the file's buffer, valid until
    // the next call on this file: no copy at all. A line of any length is
    // held whole; the buffer grows to it and shrinks back after it.
    bool ReadLine(std::string_view& line);
    // Reads the rest of the file and counts the lines whose first byte is
    // `first`, by the same line rules, without looking at each line.
    long long CountLinesBeginningWith(char first);
    // Throws CFileException on a write error.
    void WriteString(std::string_view text);
    // Flushes and closes. Throws CFileException when data could not be written,
    // now or by an earlier WriteString.
    void Close();

private:
    // Keeps the unread bytes and reads at least one more after them; false
    // at the end of the file.
    bool ReadMore();
    void SkipByteOrderMark();
    // The first line, and every line of a classic Mac file: CR matters too.
    bool ReadLineWatchingCr(std::string_view& line);
    // What is left of the file as its last line; false when nothing is.
    bool RestOfFile(std::string_view& line);
    void Put(const char* data, size_t size);
    // Writes what the buffer holds; throws on a write error.
    void Flush();
    // All of it, after short writes too; throws on a write error.
    void WriteOut(const char* data, size_t size);
    // Closes without a word; buffered text is written if it can be.
    void CloseQuietly();

    int fd_ = -1;
    CString path_;
    bool writing_ = false;
    bool started_ = false;
    bool lineEndsKnown_ = false;   // set at the first CR or LF of the file
    bool macLineEnds_ = false;
    bool atEnd_ = false;
    int writeError_ = 0;           // a write failed: the file is incomplete
    std::vector<char> buf_;
    size_t pos_ = 0;               // reading: next unread byte
    size_t len_ = 0;               // bytes held: unread ones, or ones not yet written
};

// The folder that holds a path: "." for a bare name, "/" for a file at the root.
CString FolderOf(const CString& path);

CString GetCurrentDirectoryA();
// Full path of the running executable; empty when it cannot be found.
CString GetModuleFileNameA();
bool SetCurrentDirectoryA(const CString& path);

// $TMPDIR, else /tmp, with a trailing separator.
CString GetTempPathA();
// Creates an empty unique file named prefix + up to four hex digits + ".TMP"
// in the folder with O_EXCL and mode 0600, and returns its path; empty on failure.
// A non-zero unique number names the file without creating it.
CString GetTempFileNameA(const CString& folder, const CString& prefix, unsigned unique = 0);

// Test hook: the first number GetTempFileNameA tries (1 to 0xFFFF); 0 goes
// back to a number drawn from the clock and the process id.
void SetTempFileFirstNumberForTesting(unsigned first);
unsigned TempFileFirstNumber();
// Test hook: makes CFile::Rename take the copy-then-remove road of a move
// between file systems even on one file system. The safe replacement of an
// output takes its copy road too.
void ForceCrossDeviceRenameForTesting(bool force);
bool CrossDeviceRenameForced();
