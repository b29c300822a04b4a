// Times the selection dialog from DoModal until Qt shows it (offscreen), with
// the lists of each export given: the dialog fills both list boxes and looks
// up the best guesses before it appears. Each round opens the dialog once per
// export, in turns; one untimed opening first warms up fonts and styles.
//   bench_select_dialog <rounds> <export.iif>...
// Prints one line per export: names in its lists, best and median seconds,
// and the seconds of its first timed opening: for every export but the one
// warmed up with, the opening that sorts and indexes its names.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_names.h"
#include "dialogs/msgbox.h"
#include "dialogs/qt/qt_dialog.h"
#include "engine/qif_transaction.h"
#include "lists/quickbooks_lists.h"
#include "platform/profile.h"
#include "resolution/association_list.h"
#include "ui/name_chooser.h"
#include "ui/program_identity.h"
#include "ui/resources.h"
#include "ui/select_name_dlg.h"

namespace {

using Clock = std::chrono::steady_clock;

// One opening as the run makes it for a payee and category it cannot match.
double OpenOnce(CQtModalRunner& runner, CQuickBooksLists& lists, CAssociationList& autoAccount,
                CAssociationList& autoPayee, CAssociationList& autoAssociation) {
    const size_t vendors = static_cast<size_t>(lists.GetVendorCount());
    const size_t accounts = static_cast<size_t>(std::max(1, lists.GetAccountCount() - 1));
    CQifTransaction record(bench::kCreditCard);
    record.Date = "3/14'24";
    record.Amount = "-45.20";
    record.Memo = "Generated record";
    record.Payee = "SQ *" + bench::VendorName(vendors / 2) + " #17 SPRINGFIELD";
    record.Category = bench::AccountLeaf(accounts / 2);
    record.Number = "1001";
    record.SplitAmount = "45.20";

    CSelectNameDlg dlg;
    dlg.SetTransaction(record);
    dlg.SetQuickBooksLists(lists);
    dlg.SetGuesses(bench::VendorName(vendors / 2), bench::AccountName(accounts / 2));
    dlg.SetAssociateOptions(false, false);
    dlg.ShowExpenseOnly = 1;
    dlg.SetAssociationLists(autoAccount, autoPayee, autoAssociation);
    dlg.SetProgress(41, 120);

    Clock::time_point shown{};
    runner.SetShownHook([&shown](CDialog& dialog, QDialog&) {
        shown = Clock::now();
        dialog.EndDialog(IDCANCEL);
    });
    const Clock::time_point start = Clock::now();
    dlg.DoModal();
    if (shown == Clock::time_point{}) {
        std::fprintf(stderr, "the dialog was not shown\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(shown - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <rounds> <export.iif>...\n", argv[0]);
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    InstallProgramIdentity();
    InstallProgramStrings();
    InstallNameChooser();
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("veltrane-bench-dialog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    SetProfilePath((work / "veltrane.INI").string());

    const int rounds = std::max(1, std::atoi(argv[1]));
    std::vector<std::unique_ptr<CQuickBooksLists>> lists;
    for (int i = 2; i < argc; ++i) {
        lists.push_back(std::make_unique<CQuickBooksLists>());
        lists.back()->SetFileName(argv[i]);
        if (!lists.back()->Load()) {
            std::fprintf(stderr, "%s did not load\n", argv[i]);
            return 1;
        }
    }
    std::vector<std::vector<double>> times(lists.size());
    {
        CAssociationList autoAccount("AutoAccount"), autoPayee("AutoPayee"), autoAssociation("AutoAssocation");
        CQtModalRunner runner;
        OpenOnce(runner, *lists.front(), autoAccount, autoPayee, autoAssociation);
        for (int r = 0; r < rounds; ++r)
            for (size_t i = 0; i < lists.size(); ++i)
                times[i].push_back(OpenOnce(runner, *lists[i], autoAccount, autoPayee, autoAssociation));
    }
    for (size_t i = 0; i < lists.size(); ++i) {
        std::vector<double>& t = times[i];
        const double first = t.front();
        std::sort(t.begin(), t.end());
        std::printf("%d %.6f %.6f %.6f\n", lists[i]->GetVendorCount() + lists[i]->GetAccountCount(), t.front(),
                    t[t.size() / 2], first);
    }
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    return 0;
}
