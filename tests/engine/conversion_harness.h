#pragma once
// A conversion run set up the way the Convert command sets it up, over a small
// export file, with the profile, the message boxes and the dialogs redirected
// into the test.
#include <memory>
#include <string>
#include <vector>

#include "dialogs/dialog.h"
#include "dialogs/msgbox.h"
#include "engine/qif_converter.h"
#include "engine/record_watcher.h"
#include "lists/quickbooks_lists.h"
#include "platform/profile.h"
#include "resolution/association_list.h"
#include "test_support.h"
#include "ui/resources.h"
#include "ui/select_name_dlg.h"

namespace harness {

// Accounts and vendors of a small company. "Smith, John" is quoted in the
// file as QuickBooks writes names with a comma.
inline const char* const kExport =
    "!ACCNT\tNAME\tREFNUM\tTIMESTAMP\tACCNTTYPE\n"
    "ACCNT\tVisa Card\t1\t0\tCCARD\n"
    "ACCNT\tRepairs\t2\t0\tEXP\n"
    "ACCNT\tAuto:Fuel\t3\t0\tEXP\n"
    "ACCNT\tRent\t4\t0\tEXP\n"
    "ACCNT\tOffice Supplies\t5\t0\tEXP\n"
    "ACCNT\tChecking\t6\t0\tBANK\n"
    "!VEND\tNAME\tREFNUM\n"
    "VEND\tCorner Hardware\t1\n"
    "VEND\tShell Oil\t2\n"
    "VEND\t\"Smith, John\"\t3\n"
    "VEND\tTEXACO\t4\n";

// One QIF record of a credit-card section: the lines given, then "^".
inline std::string Record(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out + "^\n";
}

// A record that resolves without a prompt.
inline std::string GoodRecord(int n) {
    return Record({"D1/" + std::to_string(n % 28 + 1) + "/98", "T-" + std::to_string(n) + ".00",
                   "PCorner Hardware", "LRepairs"});
}

// A record whose payee matches no vendor, so it is always prompted.
inline std::string PromptedRecord(const std::string& payee, const std::string& category = "Repairs") {
    return Record({"D2/1/98", "T-5.00", "P" + payee, "L" + category});
}

// Splits the output into lines, checking that every line ends in CR LF.
inline std::vector<std::string> Lines(const std::string& output) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "last line has no CR LF";
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        EXPECT_EQ(line.find('\n'), std::string::npos) << "bare LF in " << line;
        EXPECT_EQ(line.find('\r'), std::string::npos) << "bare CR in " << line;
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

inline std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

inline int IndexOfItem(const CListBox& list, const CString& text) {
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetText(i) == text) return i;
    return -1;
}

// ---- scripts for the selection dialog --------------------------------------------

inline CSelectNameDlg& AsSelectDlg(CDialog& d) { return dynamic_cast<CSelectNameDlg&>(d); }

inline CScriptedRunner::Script Ignore() {
    return [](CDialog& d) { d.UserClick(IDC_SN_IGNORE); };
}
inline CScriptedRunner::Script Cancel() {
    return [](CDialog& d) { d.UserClick(IDCANCEL); };
}

// Picks the vendor and the account shown with these texts (when not empty),
// sets the boxes that are given (-1 leaves a box alone) and presses OK.
struct Choice {
    CString payee;
    CString account;
    int associatePayee = -1;
    int associateAccount = -1;
    int showExpenseOnly = -1;
};

inline CScriptedRunner::Script Choose(Choice c) {
    return [c](CDialog& d) {
        if (c.showExpenseOnly >= 0) d.UserSetCheck(IDC_SN_SHOW_EXPENSE_ONLY, c.showExpenseOnly);
        auto& dlg = AsSelectDlg(d);
        if (!c.payee.empty()) {
            const int i = IndexOfItem(dlg.PayeeList, c.payee);
            if (i < 0) ADD_FAILURE() << "vendor not listed: " << c.payee;
            d.UserSelect(IDC_SN_PAYEE_LIST, i);
        }
        if (!c.account.empty()) {
            const int i = IndexOfItem(dlg.AccountList, c.account);
            if (i < 0) ADD_FAILURE() << "account not listed: " << c.account;
            d.UserSelect(IDC_SN_ACCOUNT_LIST, i);
        }
        if (c.associatePayee >= 0) d.UserSetCheck(IDC_SN_ASSOCIATE_PAYEE, c.associatePayee);
        if (c.associateAccount >= 0) d.UserSetCheck(IDC_SN_ASSOCIATE_ACCOUNT, c.associateAccount);
        d.UserClick(IDOK);
    };
}

// ---- the harness -----------------------------------------------------------------

class Harness {
public:
    explicit Harness(const std::string& exportText = kExport) {
        SetProfilePath(dir.file("veltrane.INI"));
        InstallProgramStrings();
        testsupport::WriteFile(exportPath(), exportText);
        lists.SetFileName(exportPath());
        lists.Load();
        autoAccount = std::make_unique<CAssociationList>("AutoAccount");
        autoPayee = std::make_unique<CAssociationList>("AutoPayee");
        autoAssociation = std::make_unique<CAssociationList>("AutoAssocation");
        NewRun();
    }
    ~Harness() {
        run.reset();
        autoAssociation.reset();
        autoPayee.reset();
        autoAccount.reset();
        SetProfilePath("");
    }

    std::string exportPath() const { return dir.file("export.iif"); }
    std::string inputPath() const { return dir.file("input.qif"); }
    std::string outputPath() const { return dir.file("output.iif"); }

    // A fresh run object, configured as the Convert command does.
    CQifConverter& NewRun() {
        run = std::make_unique<CQifConverter>();
        run->SetInputFile(inputPath());
        run->SetOutputFile(outputPath());
        run->SetCreditCardAccount("Visa Card");
        run->SetQuickBooksLists(lists);
        run->SetAssociationLists(*autoAccount, *autoPayee, *autoAssociation);
        return *run;
    }

    bool Convert(const std::string& qif) {
        testsupport::WriteFile(inputPath(), qif);
        return run->Convert();
    }
    bool ConvertFile(const std::string& path) {
        run->SetInputFile(path);
        return run->Convert();
    }

    std::string Output() const { return testsupport::ReadFile(outputPath()); }
    // The lines after the three header lines.
    std::vector<std::string> Body() const {
        auto lines = Lines(Output());
        EXPECT_GE(lines.size(), 3u);
        if (lines.size() < 3) return {};
        return {lines.begin() + 3, lines.end()};
    }

    // Checks that the dialogs did what their scripts said.
    void ExpectScriptsRan() const {
        for (const auto& p : runner.problems) ADD_FAILURE() << "dialog problem: " << p;
    }

    testsupport::TempDir dir;
    CMessageBoxRecorder boxes;
    CScriptedRunner runner;
    CQuickBooksLists lists;
    std::unique_ptr<CAssociationList> autoAccount;
    std::unique_ptr<CAssociationList> autoPayee;
    std::unique_ptr<CAssociationList> autoAssociation;
    std::unique_ptr<CQifConverter> run;
};

// The records a QIF run reads from a file, before anything is resolved: the
// run stops after its first reading.
inline std::vector<CQifTransaction> QifRecords(const std::string& path) {
    class Collector : public IRecordWatcher {
    public:
        void Scanned(const CQifTransaction& record, int) override { records.push_back(record); }
        bool ScanEnded() override { return false; }
        bool LeavesOut(const CQifTransaction&, int) override { return true; }
        void Written(const CQifTransaction&, int) override {}
        std::vector<CQifTransaction> records;
    };
    Harness h;
    Collector collector;
    h.run->SetRecordWatcher(&collector);
    h.ConvertFile(path);
    return collector.records;
}

// A record another reader gives against the one the QIF reader gives for the
// same transaction: every field the run reads.
inline void ExpectSameRecord(const CQifTransaction& other, const CQifTransaction& qif) {
    EXPECT_EQ(other.Date, qif.Date);
    EXPECT_EQ(other.Amount, qif.Amount);
    EXPECT_EQ(other.Payee, qif.Payee);
    EXPECT_EQ(other.Memo, qif.Memo);
    EXPECT_EQ(other.Number, qif.Number);
    EXPECT_EQ(other.Category, qif.Category);
    EXPECT_EQ(other.Cleared, qif.Cleared);
    EXPECT_EQ(other.GetAddressCount(), qif.GetAddressCount());
    EXPECT_EQ(other.GetSplits().size(), qif.GetSplits().size());
}

}  // namespace harness
