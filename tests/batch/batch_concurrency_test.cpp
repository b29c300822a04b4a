// Several programs with one profile at once: every name any of them learned
// is in the profile afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch_support.h"
#include "platform/profile.h"
#include "resolution/association_list.h"

namespace {

using namespace batchtest;

// Together 6 x 4 x 5 = 120 vendors, each met by exactly one run.
constexpr int kRuns = 6;          // batch converters at once
constexpr int kRounds = 4;        // one after the other
constexpr int kVendorsPerRun = 5;

// Unique for each run, round and position: (2, 1, 3) gives "Vendor 2-1-3". A name lost by one run
// can therefore not be made up for by another.
std::string Vendor(int run, int round, int i) {
    return "Vendor " + std::to_string(run) + "-" + std::to_string(round) + "-" + std::to_string(i);
}

// An export with every vendor the runs will meet, and one expense account.
std::string ExportFile() {
    std::string s = "!ACCNT\tNAME\tACCNTTYPE\nACCNT\tVisa Card\tCCARD\nACCNT\tOffice Supplies\tEXP\n!VEND\tNAME\n";
    for (int run = 0; run < kRuns; ++run)
        for (int round = 0; round < kRounds; ++round)
            for (int i = 0; i < kVendorsPerRun; ++i) s += "VEND\t" + Vendor(run, round, i) + "\n";
    return s;
}

// Every record matches exactly, so each written one teaches its vendor's account.
std::string Input(int run, int round) {
    // The day is a 0 followed by one digit, so i = 0 to 4 gives 01 to 05; kVendorsPerRun has to
    // stay below 10.
    std::string s = "!Type:CCard\n";
    for (int i = 0; i < kVendorsPerRun; ++i)
        s += "D01/0" + std::to_string(i + 1) + "/2025\nT-1.00\nP" + Vendor(run, round, i) + "\nLOffice Supplies\n^\n";
    return s;
}

TEST(BatchConcurrency, RunsAndTheWindowAtOnceLoseNoName) {
    Workspace ws;
    const std::string lists = ws.File("lists.iif");
    testsupport::WriteFile(lists, ExportFile());
    for (int run = 0; run < kRuns; ++run)
        for (int round = 0; round < kRounds; ++round)
            testsupport::WriteFile(ws.File("in-" + std::to_string(run) + "-" + std::to_string(round) + ".qif"),
                                   Input(run, round));
    // Points this process at the profile the child programs use, so it must come before a list is
    // constructed here. It is reset at the end, as the setting outlives the test.
    SetProfilePath(CString(ws.DefaultProfile()));

    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<Child>> children;
        for (int run = 0; run < kRuns; ++run) {
            const std::string tag = std::to_string(run) + "-" + std::to_string(round);
            std::filesystem::create_directories(ws.File("run-" + tag));
            // With cancel, a vendor that failed to resolve would end its run with an error status
            // instead of quietly teaching one name less.
            children.push_back(std::make_unique<Child>(
                ws.Make({"--export", lists, "--input", ws.File("in-" + tag + ".qif"), "--output",
                         ws.File("out-" + tag + ".iif"), "--account", "Visa Card", "--unresolved", "cancel"}),
                ws.File("run-" + tag)));
        }
        // Meanwhile the window learns and saves names of its own.
        for (int i = 0; i < 10; ++i) {
            // A new list on every pass reads the profile, adds one pair and saves, which makes ten
            // separate replacements per round for the runs to collide with.
            CAssociationList payees("AutoPayee");
            payees.Add("WINDOW " + std::to_string(round) + "-" + std::to_string(i), "Office Supplies", false);
            CString reason;
            EXPECT_TRUE(payees.Save(&reason)) << reason;
        }
        // All runs of a round end before the next round starts, so at most kRuns are at work at
        // once.
        for (auto& child : children) {
            Outcome o = child->Wait();
            EXPECT_EQ(o.exitCode, 0) << o.err;
        }
    }

    // A list takes its pairs from the profile as it is constructed, so both are made after the
    // last child has ended. The values come back in upper case.
    CAssociationList learned("AutoAssocation");
    CAssociationList payees("AutoPayee");
    int missing = 0;
    for (int run = 0; run < kRuns; ++run)
        for (int round = 0; round < kRounds; ++round)
            for (int i = 0; i < kVendorsPerRun; ++i)
                if (learned.Lookup(Vendor(run, round, i)) != "OFFICE SUPPLIES") ++missing;
    for (int round = 0; round < kRounds; ++round)
        for (int i = 0; i < 10; ++i)
            if (payees.Lookup("WINDOW " + std::to_string(round) + "-" + std::to_string(i)) != "OFFICE SUPPLIES")
                ++missing;
    EXPECT_EQ(missing, 0);
    // Exact counts, 120 and 40, so a pair that was doubled or mixed into the wrong list fails too,
    // not just a lost one.
    EXPECT_EQ(learned.GetCount(), kRuns * kRounds * kVendorsPerRun);
    EXPECT_EQ(payees.GetCount(), kRounds * 10);
    SetProfilePath(CString());
}

}  // namespace
