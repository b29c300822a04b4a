#pragma once
// Files: text files with the program's line rules, file status, remove and
// rename, the current directory and temporary files.
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "platform/cstring.h"

// Raised by the file operations that the class library lets throw
// (Remove, Rename, read and write errors). Names the file and the cause.
class CFileException : public std::runtime_error {
public:
    CFileException(CString fileName, CString cause, int osError);
    const CString& FileName() const { return fileName_; }
    const CString& Cause() const { return cause_; }
    int OsError() const { return osError_; }

private:
    CString fileName_;
    CString cause_;
    int osError_;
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
    // Opening for reading as an existence test: true for a readable regular file.
    static bool CanOpenForReading(const CString& path);
};

// A text file. Reading: a line ends at LF and a CR right before it is dropped;
// the last line needs no end; a UTF-8 byte-order mark at the start is skipped;
// a file whose first line end is a CR not followed by LF is a classic Mac file,
// in which CR, CR LF and LF each end a line. No limit on line length.
// Writing: "\n" is written as CR LF.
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

    // False when the file cannot be opened (a directory cannot be opened).
    bool Open(const CString& path, unsigned flags);
    bool IsOpen() const { return fp_ != nullptr; }
    // False at the end of the file. Throws CFileException on a read error.
    bool ReadString(CString& line);
    // Throws CFileException on a write error.
    void WriteString(std::string_view text);
    // Flushes and closes. Throws CFileException when data could not be written.
    void Close();
    const CString& GetFilePath() const { return path_; }

private:
    int NextByte();
    void FillBuffer();

    std::FILE* fp_ = nullptr;
    CString path_;
    bool writing_ = false;
    bool started_ = false;
    bool macLineEnds_ = false;
    std::vector<char> buf_;
    size_t pos_ = 0;
    size_t len_ = 0;
};

CString GetCurrentDirectoryA();
bool SetCurrentDirectoryA(const CString& path);

// $TMPDIR, else /tmp, with a trailing separator.
CString GetTempPathA();
// Creates an empty unique file named prefix + up to four hex digits + ".TMP"
// in the folder with O_EXCL and mode 0600, and returns its path; empty on failure.
// A non-zero unique number names the file without creating it.
CString GetTempFileNameA(const CString& folder, const CString& prefix, unsigned unique = 0);
