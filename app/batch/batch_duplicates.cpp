/*
 * Supplies the duplicate guard with its two answers on the command line and carries out the
 * request to forget converted transactions. The first two functions only build callbacks; the
 * guard calls them later, when it finds duplicates or cannot use its ledger. Both callbacks hold
 * the progress line by reference, so it must outlive the guard. Forgetting is a run of its own
 * that uses neither callback.
 */
#include "app/batch/batch_duplicates.h"

#include <cstdio>
#include <string>

#include "app/batch/batch_app.h"
#include "app/batch/terminal.h"
#include "engine/iif_values.h"
#include "engine/ledger.h"
#include "platform/profile.h"

namespace {

std::string Transactions(size_t count) { return Counted(static_cast<long long>(count), "transaction", "transactions"); }

}  // namespace

CDuplicateGuard::Decide BatchDuplicateDecision(DuplicatePolicy policy, CProgressLine& progress) {
    // The policy is copied into the callback, as the parameter is gone by the time the guard
    // calls. The full list is printed before the policy is applied, so the user sees which
    // transactions are meant whichever way it goes.
    return [policy, &progress](const std::vector<CRecordPrint>& duplicates) {
        progress.Clear();
        std::string list = Transactions(duplicates.size()) + " of the input " +
                           (duplicates.size() == 1 ? "was" : "were") +
                           " converted before (the ledger of converted transactions holds " +
                           (duplicates.size() == 1 ? "it" : "them") + "):";
        for (const CRecordPrint& d : duplicates) list += "\n  " + DisplayText(DescribeDuplicate(d));
        BatchNote(list);
        switch (policy) {
        case DuplicatePolicy::Warn:
            BatchNote(std::string(duplicates.size() == 1 ? "it is" : "they are") +
                      " converted again (--duplicates warn): check the output before it is imported.");
            return CDuplicateGuard::Decision::ConvertAll;
        case DuplicatePolicy::Skip:
            BatchNote("left out " + Transactions(duplicates.size()) + " converted before (--duplicates skip).");
            return CDuplicateGuard::Decision::LeaveOut;
        case DuplicatePolicy::Fail:
            BatchNote("nothing was written (--duplicates fail); give --duplicates skip or warn to convert anyway.");
            return CDuplicateGuard::Decision::Stop;
        }
        // Reached only by a value outside the three policies; stopping is the answer that writes
        // nothing.
        return CDuplicateGuard::Decision::Stop;
    };
}

CDuplicateGuard::Warn BatchLedgerWarning(CProgressLine& progress) {
    return [&progress](const CString& problem) {
        progress.Clear();
        BatchNote("warning: " + DisplayText(problem) +
                  "; converting without the check for transactions converted before, and recording nothing.");
    };
}

int RunForgetConverted(const BatchOptions& options) {
    // Must come before LedgerPathForProfile, which derives the ledger's place from the profile
    // path.
    if (options.profileGiven) SetProfilePath(options.profile);
    const CString path = LedgerPathForProfile();
    long long removed = 0;
    CString problem;
    // On failure the count is not reported and the status is 1. A successful call that finds no
    // entries still returns 0 and prints "Removed 0 converted transactions".
    if (!ForgetConverted(path, options.forgetAccount, removed, problem)) {
        BatchNote(DisplayText(problem) + "; nothing was removed.");
        return kExitFailed;
    }
    const std::string text = "Removed " + std::to_string(removed) + " converted " +
                             (removed == 1 ? "transaction" : "transactions") + " of " +
                             DisplayText(TrimBlanks(options.forgetAccount)) + " from the ledger " + DisplayText(path) +
                             ".\n";
    std::fputs(text.c_str(), stdout);
    return kExitConverted;
}
