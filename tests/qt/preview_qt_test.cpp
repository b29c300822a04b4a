// The Preview on real widgets: the list view mirrors the rows, a click on a
// heading sorts, and the dialog grows with its list.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QTreeWidget>
#include <set>
#include <string>

#include "engine/resolution_report.h"
#include "lists/quickbooks_lists.h"
#include "platform/profile.h"
#include "qt/qt_test_support.h"
#include "resolution/association_list.h"
#include "test_support.h"
#include "ui/preview_dlg.h"
#include "ui/resources.h"

namespace {

// Builds a report from fixture files and a temporary profile, then checks the dialog that displays
// it by clicking its real widgets. SetUp sets the profile path first, loads the lists, and fills
// report, which the test hands to the dialog before DoModal. The queued script runs inside
// DoModal, so its checks see the dialog on screen, and the code after DoModal examines the
// screenshot the script saved. TearDown resets the profile path and fails the test if the runner
// noted a problem.
class PreviewQt : public ::testing::Test {
protected:
    void SetUp() override {
        qttest::Application();
        InstallProgramStrings();
        // Names of every kind: exact, remembered by the profile, guessed, none.
        testsupport::WriteFile(profile.file("veltrane.INI"),
                               testsupport::ReadFile(testsupport::HandFixture("batch/report-profile.INI")));
        // The path names the temporary copy, so whatever is written to the profile leaves the
        // fixture file as it was.
        SetProfilePath(CString(profile.file("veltrane.INI")));
        lists.SetFileName(CString(testsupport::HandFixture("batch/card-lists.iif")));
        ASSERT_TRUE(lists.Load());
        CAssociationList accounts("AutoAccount"), payees("AutoPayee"), pairs("AutoAssocation");
        CResolutionReportInputs inputs;
        inputs.inputFile = CString(testsupport::HandFixture("batch/report.qif"));
        inputs.creditCardAccount = "Visa";
        inputs.lists = &lists;
        inputs.autoAccount = &accounts;
        inputs.autoPayee = &payees;
        inputs.autoAssociation = &pairs;
        inputs.ledgerPath = CString(profile.file("veltrane.ledger.sqlite"));
        ASSERT_TRUE(BuildResolutionReport(inputs, report));
        // The three lists are locals that end with SetUp, so their changes are dropped here, while
        // report and lists stay for the test.
        for (CAssociationList* list : {&accounts, &payees, &pairs}) list->DiscardChanges();
    }
    void TearDown() override {
        SetProfilePath(CString());
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // vector.
        EXPECT_TRUE(runner.problems.empty()) << runner.problems.front();
    }

    testsupport::TempDir profile;
    CQuickBooksLists lists;
    CResolutionReport report;
    qttest::ScriptedQtRunner runner;
};

TEST_F(PreviewQt, TheListMirrorsTheRowsSortsOnAHeadingAndGrowsWithTheDialog) {
    const std::string shot = qttest::ScreenshotPath("preview.png");
    const size_t rows = report.payees.size() + report.categories.size();
    // With no rows the loops below would pass without checking anything, and topLevelItem(0) would
    // be null.
    ASSERT_GT(rows, 10u);
    runner.Queue([&](qttest::DialogDriver& d) {
        auto* tree = d.As<QTreeWidget>(CPreviewDlg::IDC_PV_LIST);
        // A failed ASSERT leaves only this script; the runner then cancels the open dialog and
        // records it as a problem.
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->topLevelItemCount(), static_cast<int>(rows));
        EXPECT_EQ(tree->headerItem()->text(CPreviewDlg::kCount), QStringLiteral("Count"));
        EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
        const auto& list = d.Dialog().Item<CListCtrl>(CPreviewDlg::IDC_PV_LIST);
        for (int r = 0; r < tree->topLevelItemCount(); ++r)
            for (int c = 0; c < tree->columnCount(); ++c)
                EXPECT_EQ(tree->topLevelItem(r)->text(c).toStdString(), list.GetItemText(r, c)) << r << "," << c;

        // A click on the Count heading: the largest count comes first.
        QHeaderView* header = tree->header();
        auto clickHeading = [&](int column) {
            // The middle of the section keeps clear of its edges, where a press would start
            // resizing the column. The point is in viewport coordinates, so the click goes to the
            // viewport.
            const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        };
        clickHeading(CPreviewDlg::kCount);
        EXPECT_EQ(list.SortColumn(), CPreviewDlg::kCount);
        EXPECT_FALSE(list.SortAscending());
        EXPECT_EQ(header->sortIndicatorSection(), CPreviewDlg::kCount);
        EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
        // Starts above any count in the fixture, so the first row passes. Equal neighbours are
        // allowed: 7, 7, 3 passes and 3, 7 fails.
        int previous = 1 << 30;
        for (int r = 0; r < tree->topLevelItemCount(); ++r) {
            const int count = tree->topLevelItem(r)->text(CPreviewDlg::kCount).toInt();
            EXPECT_LE(count, previous);
            previous = count;
        }
        clickHeading(CPreviewDlg::kHow);
        EXPECT_EQ(tree->topLevelItem(0)->text(CPreviewDlg::kHow), QStringLiteral("exact"));
        EXPECT_EQ(tree->topLevelItem(tree->topLevelItemCount() - 1)->text(CPreviewDlg::kHow),
                  QStringLiteral("would ask"));
        EXPECT_TRUE(d.Screenshot(shot));

        // Larger: the list takes the room, Close keeps to the corner.
        const QRect listBefore = tree->geometry(), closeBefore = d.Geometry(IDCANCEL);
        d.View().resize(d.View().size() + QSize(160, 120));
        QApplication::processEvents();
        EXPECT_EQ(tree->geometry().size(), listBefore.size() + QSize(160, 120));
        EXPECT_EQ(d.Geometry(IDCANCEL).topLeft(), closeBefore.topLeft() + QPoint(160, 120));
        d.Click(IDCANCEL);
    });
    CPreviewDlg preview;
    preview.SetReport(report);
    // The runner's fallback also ends with IDCANCEL, so it is the check in TearDown that tells a
    // real click on Close from a dialog left open.
    EXPECT_EQ(preview.DoModal(), IDCANCEL);
    EXPECT_EQ(runner.opened, std::vector<unsigned>{IDD_PREVIEW});
    // Not a blank grab: text, lines and the heading give many colours.
    const QImage image(QString::fromStdString(shot));
    std::set<QRgb> colours;
    // Every second pixel both ways is enough. An image that failed to load has height 0, leaves
    // the set empty and fails the check below.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 8u);
}

}  // namespace
