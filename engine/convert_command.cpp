#include "engine/convert_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/qif_converter.h"
#include "lists/quickbooks_lists.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "resolution/association_list.h"
#include "ui/resources.h"

namespace {

constexpr unsigned kMessageHelp = HELP_TOPIC_MESSAGES;

// Removes a file when it goes out of scope, unless it was handed on. Every
// way out of the command passes here, so no temporary file outlives it.
class ScopedFile {
public:
    ScopedFile() = default;
    explicit ScopedFile(CString path) : path_(std::move(path)) {}
    ~ScopedFile() { Remove(); }
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;

    const CString& Path() const { return path_; }
    void Reset(CString path) { Remove(); path_ = std::move(path); }
    void Remove() {
        if (!path_.empty()) ::unlink(path_.c_str());
        path_.clear();
    }
    void Release() { path_.clear(); }

private:
    CString path_;
};

// Every failure of the replacement names the output file: the user knows
// that name, not the temporary ones.
[[noreturn]] void ThrowFileError(const CString& output, int err) {
    throw CFileException::FromErrno(FileOperation::Write, output, err);
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Gives the run's file its final mode and puts it on disk before it is
// renamed into place, so the replaced file is never a half-written one.
int PrepareInPlace(const CString& path, mode_t mode) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = 0;
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) err = errno;
    ::close(fd);
    return err;
}

void SyncFolder(const CString& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);   // best effort: the rename itself has already succeeded
    ::close(fd);
}

// Puts the finished run's file in the place of the output in one rename, so
// the old output stays whole until the new one is complete. A read-only
// output is refused, as the system this program comes from refuses to
// delete it; Linux would let the rename replace it.
void ReplaceOutputFile(ScopedFile& runFile, const CString& output) {
    mode_t mode = NewFileMode();
    struct stat old {};
    if (::stat(output.c_str(), &old) == 0 && !S_ISDIR(old.st_mode)) {
        if ((old.st_mode & 0222) == 0 || ::access(output.c_str(), W_OK) != 0)
            throw CFileException(FileOperation::Write, output, "the file is read-only", EACCES);
        mode = old.st_mode & 0777;
    }
    const int err = PrepareInPlace(runFile.Path(), mode);
    if (err != 0) ThrowFileError(output, err);
    // Across file systems the platform copies beside the output and renames
    // from there, so the replacement stays one step either way.
    bool runFileGone = true;
    try {
        CFile::Rename(runFile.Path(), output);
    } catch (const CFileException& error) {
        // Only removing the run's file after a copy failed: the output is in place.
        if (error.Operation() != FileOperation::Remove) ThrowFileError(output, error.OsError());
        runFileGone = false;
    }
    if (runFileGone) runFile.Release();
    SyncFolder(FolderOf(output));
}

// The command up to the replacement; a CFileException from the lists, the
// run or the replacement leaves it.
ConvertStatus Command(const ConvertRequest& request, CQuickBooksLists& lists, CAssociationList& autoAccount,
                      CAssociationList& autoPayee, CAssociationList& autoAssociation, const ConvertHooks& hooks,
                      ScopedFile& runFile, ConvertResult& result) {
    CQifConverter run;

    // Every Convert reads the export file anew.
    lists.SetFileName(request.exportFile);
    lists.Load();

    if (!lists.IsLoaded()) {
        AfxMessageBox(IDS_INVALID_EXPORT, STYLE_ERROR, kMessageHelp);
        return ConvertStatus::ListsNotLoaded;
    }
    if (request.inputFile.IsEmpty()) {
        AfxMessageBox(IDS_SPECIFY_INPUT, STYLE_ERROR, kMessageHelp);
        return ConvertStatus::NoInputPath;
    }
    if (request.outputFile.IsEmpty()) {
        AfxMessageBox(IDS_SPECIFY_OUTPUT, STYLE_ERROR, kMessageHelp);
        return ConvertStatus::NoOutputPath;
    }
    CString creditCardAccount = request.creditCardAccount;
    if (hooks.afterChecks && !hooks.afterChecks(creditCardAccount)) return ConvertStatus::RejectedByCaller;

    if (CFile::CanOpenForReading(request.outputFile) &&
        AfxMessageBox(IDS_OVERWRITE, STYLE_WARN_QUESTION, kMessageHelp) != IDYES)
        return ConvertStatus::OverwriteDeclined;

    // The run writes into a temporary file; the output is replaced only after
    // the run succeeded.
    runFile.Reset(GetTempFileNameA(GetTempPathA(), "ZEB", 0));
    if (runFile.Path().IsEmpty()) {
        AfxMessageBox(IDS_CANNOT_OPEN_OUTPUT, STYLE_ERROR, kMessageHelp);
        return ConvertStatus::RunFailed;
    }

    run.SetInputFile(request.inputFile);
    run.SetOutputFile(runFile.Path());
    run.SetCreditCardAccount(creditCardAccount);
    run.SetQuickBooksLists(lists);
    run.SetAssociationLists(autoAccount, autoPayee, autoAssociation);
    if (hooks.progress) run.SetProgressCallback(hooks.progress);

    const bool succeeded = run.Convert();
    result.readCount = run.GetReadCount();
    result.writtenCount = run.GetWrittenCount();
    if (!succeeded) return ConvertStatus::RunFailed;

    if (hooks.beforeSuccessMessage) hooks.beforeSuccessMessage();
    AfxMessageBoxFormat(IDS_SUCCESS, STYLE_REPORT, kMessageHelp,
                        {static_cast<long long>(result.readCount), static_cast<long long>(result.writtenCount)});
    ReplaceOutputFile(runFile, request.outputFile);
    return ConvertStatus::Succeeded;
}

}  // namespace

void ForceCopyReplacementForTesting(bool force) { ForceCrossDeviceRenameForTesting(force); }

ConvertResult RunConvertCommand(const ConvertRequest& request, CQuickBooksLists& lists,
                                CAssociationList& autoAccount, CAssociationList& autoPayee,
                                CAssociationList& autoAssociation, const ConvertHooks& hooks) {
    ConvertResult result;
    ScopedFile runFile;
    try {
        result.status = Command(request, lists, autoAccount, autoPayee, autoAssociation, hooks, runFile, result);
    } catch (const CFileException& error) {
        runFile.Remove();
        AfxReportFileException(error);
        result.status = ConvertStatus::FileError;
    }
    return result;
}
