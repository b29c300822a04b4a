// Converts a generated QIF file whose names all resolve and prints the peak
// resident memory: it must not grow with the size of the input.
//   bench_memory <input.qif>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_names.h"
#include "dialogs/dialog.h"
#include "dialogs/msgbox.h"
#include "engine/qif_converter.h"
#include "lists/quickbooks_lists.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "resolution/association_list.h"
#include "ui/name_chooser.h"
#include "ui/program_identity.h"
#include "ui/resources.h"

namespace {

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;   // kilobytes on Linux
}

void WriteExport(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "!ACCNT\tNAME\tACCNTTYPE\n";
    out << "ACCNT\t" << bench::kCreditCard << "\tCCARD\n";
    for (const char* a : bench::kAccounts) out << "ACCNT\t" << a << "\tEXP\n";
    out << "!VEND\tNAME\n";
    for (const char* v : bench::kVendors) out << "VEND\t" << v << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <input.qif>\n", argv[0]);
        return 2;
    }
    const long before = PeakRssKb();
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("veltrane-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    const std::string exportPath = (work / "export.iif").string();
    const std::string outputPath = (work / "output.iif").string();
    WriteExport(exportPath);
    SetProfilePath((work / "veltrane.INI").string());
    InstallProgramIdentity();
    InstallProgramStrings();
    InstallNameChooser();

    // A prompt would mean a name failed to resolve: count it and ignore the record.
    int prompts = 0;
    CScriptedRunner runner;
    runner.SetDefault([&](CDialog& d) {
        ++prompts;
        d.UserClick(1009);
    });
    CMessageBoxRecorder boxes;

    bool ok = false;
    int read = 0, written = 0;
    auto start = std::chrono::steady_clock::now();
    {
        CQuickBooksLists lists;
        lists.SetFileName(exportPath);
        if (!lists.Load()) {
            std::fprintf(stderr, "export file did not load\n");
            return 1;
        }
        CAssociationList autoAccount("AutoAccount"), autoPayee("AutoPayee"), autoAssociation("AutoAssocation");
        CQifConverter run;
        run.SetInputFile(argv[1]);
        run.SetOutputFile(outputPath);
        run.SetCreditCardAccount(bench::kCreditCard);
        run.SetQuickBooksLists(lists);
        run.SetAssociationLists(autoAccount, autoPayee, autoAssociation);
        try {
            ok = run.Convert();
        } catch (const CFileException& e) {
            std::fprintf(stderr, "file error: %s\n", FileExceptionText(e).c_str());
        }
        read = run.GetReadCount();
        written = run.GetWrittenCount();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    CFileStatus in{}, out{};
    CFile::GetStatus(argv[1], in);
    CFile::GetStatus(outputPath, out);
    std::error_code ec;
    std::filesystem::remove_all(work, ec);

    std::printf("result %s, read %d, written %d, prompts %d, message boxes %zu\n", ok ? "ok" : "failed", read,
                written, prompts, boxes.Boxes().size());
    std::printf("input %lld bytes, output %lld bytes, %.1f s, %.1f MB/s\n", in.size, out.size, seconds,
                seconds > 0 ? static_cast<double>(in.size) / 1048576.0 / seconds : 0.0);
    std::printf("peak RSS %ld KB (at start %ld KB)\n", PeakRssKb(), before);
    return ok && prompts == 0 ? 0 : 1;
}
