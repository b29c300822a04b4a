/*
 * Carries one batch run from its arguments to its exit status. It settles the options first, then
 * the profile path, the clean-up and the interrupt handling, and only then builds the lists and
 * services that RunConvertCommand works with. The conversion calls back through hooks, which check
 * the account and the output path, report progress and problems, and save the learned names before
 * the output is replaced. The result is then turned into notes on standard error and an exit code.
 * The order matters throughout, as later steps use the paths and handlers set by earlier ones.
 */
#include "app/batch/batch_app.h"

#include <chrono>
#include <cstdio>

#if VELTRANE_HAVE_LEDGER
#include "app/batch/batch_duplicates.h"
#endif
#include "app/batch/batch_input.h"
#include "app/batch/batch_interrupts.h"
#include "app/batch/batch_messages.h"
#include "app/batch/batch_options.h"
#include "app/batch/batch_report.h"
#include "app/batch/batch_runner.h"
#include "app/batch/terminal.h"
#include "lists/quickbooks_lists.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/leftovers.h"
#include "platform/os.h"
#include "platform/profile.h"
#include "resolution/association_list.h"
#include "ui/name_chooser.h"
#include "ui/program_identity.h"
#include "ui/resources.h"
#include "ui/select_name_dlg.h"

namespace {

// The one place for the program's name: the notes, the version line and the application title all
// take it from here.
constexpr const char* kProgram = "veltrane-convert";

void Note(const std::string& text) { BatchNote(text); }

}  // namespace

void BatchNote(const std::string& text) {
    WriteText(stderr, std::string(kProgram) + ": " + text + "\n");
}

int ExitCodeFor(ConvertStatus status) {
    // There is no default case, so a compiler that checks enum switches can point out a status
    // added later. A value outside the list falls to the return below and counts as a failure.
    switch (status) {
    case ConvertStatus::Succeeded: return kExitConverted;
    case ConvertStatus::ListsNotLoaded:
    case ConvertStatus::NoInputPath:
    case ConvertStatus::NoOutputPath:
    case ConvertStatus::RejectedByCaller:
    case ConvertStatus::PathRefused:
    case ConvertStatus::InputStopped: return kExitUsage;
    case ConvertStatus::InputRefused:
    case ConvertStatus::OverwriteDeclined:
    case ConvertStatus::RunFailed:
    case ConvertStatus::FileError:
    case ConvertStatus::OutOfMemory: return kExitFailed;
    }
    return kExitFailed;
}

// Makes a single pass that returns at the first card account with the wanted name and meanwhile
// collects the other card accounts for the error text. stored is written only on success and
// problem only on failure.
bool FindCreditCardAccount(const CQuickBooksLists& lists, const CString& wanted, CString& stored,
                           std::string& problem) {
    const CString key = ComparisonForm(wanted);
    std::string cards;
    CString otherType;
    for (int i = 0; i < lists.GetAccountCount(); ++i) {
        const CQuickBooksAccount& account = lists.GetAccount(i);
        bool same = ComparisonForm(account.Name) == key;
        if (account.Type == "CCARD") {
            if (same) {
                stored = account.Name;
                return true;
            }
            cards += "\n  " + DisplayText(account.Name);
        } else if (same && otherType.IsEmpty()) {
            // The name fits but the type does not. The search goes on, because a card account of
            // the same name may follow; the first such type is kept to explain the failure.
            otherType = account.Type.IsEmpty() ? CString("(none)") : account.Type;
        }
    }
    problem = "\"" + DisplayText(wanted) + "\" is not a credit-card account of the export file";
    if (!otherType.IsEmpty()) problem += " (it is an account of type " + DisplayText(otherType) + ")";
    problem += cards.empty() ? ", which holds no account of type CCARD."
                             : ". Its credit-card accounts (type CCARD) are:" + cards;
    return false;
}

bool IsSameFile(const CString& a, const CString& b) { return SameFile(a, b); }

int RunBatchConverter(const std::vector<std::string>& args) {
    // The version text below is loaded from the string resources, so these are installed before
    // the arguments are looked at.
    InstallProgramIdentity();
    InstallProgramStrings();
    InstallNameChooser();
    SetAppTitle(kProgram);

    BatchOptions options;
    std::string error;
    const ParseOutcome outcome = ParseBatchArguments(args, options, error);
    switch (outcome) {
    case ParseOutcome::Help:
        WriteText(stdout, UsageText());
        return kExitConverted;
    case ParseOutcome::Version:
        WriteText(stdout, std::string(kProgram) + " " + LoadStringResource(IDS_VERSION) + "\n");
        return kExitConverted;
    case ParseOutcome::UsageError:
        Note(error);
        WriteText(stderr, "Try '" + std::string(kProgram) + " --help'.\n");
        return kExitUsage;
    case ParseOutcome::Unavailable:
        Note(error);
        return kExitUsage;
    case ParseOutcome::Forget:
#if VELTRANE_HAVE_LEDGER
        // Removing ledger entries needs no conversion, so this returns before any of the temporary
        // folders, interrupt handling or lists below are set up.
        return RunForgetConverted(options);
#else
        return kExitUsage;   // refused by the options
#endif
    case ParseOutcome::Report:
    case ParseOutcome::Run:
        break;
    }

    // Questions are written to standard error, which leaves standard output free to carry the
    // converted file.
    CTerminal terminal(kStandardInput, stderr);
    // Standard input that holds the QIF file cannot also answer questions.
    const bool onTerminal = terminal.InputIsTerminal() && options.inputFile != kStandardStream;
    // A policy given by option always wins. Without one, the run asks where somebody can answer
    // and otherwise cancels at the first transaction that needs a choice, so a script never hangs
    // on a prompt.
    const UnresolvedPolicy policy =
        options.policyGiven ? options.policy : (onTerminal ? UnresolvedPolicy::Ask : UnresolvedPolicy::Cancel);
    // The report resolves as this run would, and touches no file.
    if (outcome == ParseOutcome::Report) return RunReport(options, policy);
    // With the result on standard output, the reports go to standard error.
    std::FILE* reports = options.outputFile == kStandardStream ? stderr : stdout;
    // The path must be settled before the clean-up, the lists and the ledger below, which all
    // depend on it. Adoption of an older profile is tried only when the user named none.
    if (options.profileGiven) SetProfilePath(options.profile);
    else if (CString adopted; AdoptProfileFromWindowsFolder(GetProfilePath(), adopted)) Note(DisplayText(adopted));

    // What killed runs of either program left is removed first.
    RemoveLeftovers(kBatchTempPrefix, GetProfilePath());
    RemoveLeftovers(kWindowTempPrefix, CString());
    // Comes after the clean-up, because the private folder made here bears the same prefix as the
    // leftovers. The result can be ignored: the handler is installed even when no folder could be
    // made.
    CBatchInterrupts::Install();
    int code = kExitFailed;
    {
        // The block ends before Uninstall, so the objects in it are destroyed while interrupts are
        // still held back. The progress line is declared first because the services and hooks
        // below keep its address. It stays off under the Ask policy, where the questions use the
        // same stream.
        CProgressLine progress(stderr, IsTerminal(kStandardError) && policy != UnresolvedPolicy::Ask);
        CBatchMessageService messages(onTerminal ? &terminal : nullptr, options.overwrite, &progress, reports);
        CBatchModalRunner runner(policy, &terminal, &progress);

        // The window's long-lived objects, in its order; the association
        // lists are saved when they go, as when the window closes.
        CAssociationList autoAccount("AutoAccount");
        CAssociationList autoPayee("AutoPayee");
        CAssociationList autoAssociation("AutoAssocation");
        CQuickBooksLists lists;
        if (CString reason; ProfileUnreadable(reason))
            Note("warning: the remembered names in " + DisplayText(GetProfilePath()) + " could not be read (" +
                 DisplayText(reason) + "); converting without them, and that file is left as it is.");
        // What the run learned is saved once, before the output replaces the
        // old one (or at the end of a run that does not replace it).
        CString saveError;
        bool saveFailed = false;
        // May run twice: from beforeReplacement and again after the conversion. Each call
        // overwrites saveFailed, so only the last attempt counts for the exit code and a good
        // second save clears an earlier failure.
        auto saveLearned = [&] {
            saveFailed = !CAssociationList::SaveLists({&autoAssociation, &autoPayee, &autoAccount}, saveError);
        };

        // Filled by position, so the order here must follow the members of ConvertRequest. Several
        // neighbours are plain strings, and the compiler would not notice two of them swapped.
        ConvertRequest request{options.exportFile, options.inputFile, options.outputFile, options.account,
                               options.input};
        ConvertHooks hooks;
        CBatchInputQuestions inputQuestions(&progress);
        hooks.inputQuestions = &inputQuestions;
#if VELTRANE_HAVE_LEDGER
        // Transactions converted before are found before anything is asked or written.
        CDuplicateGuard guard(LedgerPathForProfile(), BatchDuplicateDecision(options.duplicates, progress),
                              BatchLedgerWarning(progress));
        // The account arrives from the conversion, so the guard can begin only here and not when
        // it is built. It is captured by reference and lives to the end of the block, longer than
        // the call that uses the hook.
        hooks.recordWatcher = [&guard](const CString& creditCardAccount) {
            guard.Begin(creditCardAccount);
            return guard.Watcher();
        };
        // Passes the same output name as StartRecording got in beforeReplacement; the two calls
        // belong together and should keep agreeing.
        hooks.afterReplacement = [&] { guard.RecordWritten(LedgerOutputName(options.outputFile)); };
#endif
        // Returning false rejects the run, and each such return first notes the reason, since the
        // status alone would not tell the user what was wrong.
        hooks.afterChecks = [&](CString& creditCardAccount) {
            CString stored;
            std::string problem;
            if (!FindCreditCardAccount(lists, creditCardAccount, stored, problem)) {
                Note(problem);
                return false;
            }
            // The loop goes over pointers so that the address tells which option matched and the
            // message can say input or export. An output file that does not exist yet matches
            // neither.
            for (const CString* source : {&options.inputFile, &options.exportFile}) {
                if (IsSameFile(options.outputFile, *source)) {
                    Note("the output file " + DisplayText(options.outputFile) + " is the " +
                         (source == &options.inputFile ? "input" : "export") +
                         " file; writing it would destroy what is read.");
                    return false;
                }
            }
            // The parameter is a reference, so from here on the conversion uses the name as the
            // export file spells it, not as the user typed it.
            creditCardAccount = stored;
            return true;
        };
        // The run is complete: an interrupt from here on waits until the
        // output is in place, so it never stops halfway through replacing it.
        hooks.beforeReplacement = [&] {
            // While this flag is set, the signal handler only records the interrupt and returns,
            // where it would otherwise empty the temporary folder and end the process.
            CBatchInterrupts::SetPrompting(true);
#if VELTRANE_HAVE_LEDGER
            // Its work goes on while the profile is saved and the output put in place.
            guard.StartRecording(LedgerOutputName(options.outputFile));
#endif
            saveLearned();
        };
        hooks.recordProblem = [&progress](const CQifConverter::RecordProblem& problem) {
            // The progress line is wiped first, or the note would be written onto the end of it.
            progress.Clear();
            Note("check transaction " + std::to_string(problem.recordNumber) + " (date " +
                 DisplayText(problem.date) + ", amount " + DisplayText(problem.total) + "): " +
                 DisplayText(problem.what) + ".");
        };
        if (progress.Enabled()) {
            // Long runs show how far they are; short ones finish before the first line.
            using Clock = std::chrono::steady_clock;
            const Clock::time_point started = Clock::now();
            Clock::time_point shown{};
            // The closure keeps its own copy of shown, and mutable lets it remember the last
            // display from call to call.
            hooks.progress = [&progress, started, shown](int readCount, int totalCount) mutable {
                const Clock::time_point now = Clock::now();
                // Nothing is shown in the first 500 ms, then at most one line every 200 ms. For
                // calls at 450, 510, 600 and 720 ms after the start, only those at 510 and 720 are
                // shown.
                if (now - started < std::chrono::milliseconds(500) || now - shown < std::chrono::milliseconds(200))
                    return;
                shown = now;
                progress.Show(ProgressSentence(readCount, totalCount));
            };
        }
        ConvertResult result = RunConvertCommand(request, lists, autoAccount, autoPayee, autoAssociation, hooks);
        // And until the remembered names are saved.
        CBatchInterrupts::SetPrompting(true);
        progress.Clear();

        code = ExitCodeFor(result.status);
        // Such problems do not change the exit code: the file was written, and the note only asks
        // for a look at it.
        if (result.status == ConvertStatus::Succeeded && result.problemCount > 0)
            Note(std::to_string(result.problemCount) +
                 (result.problemCount == 1 ? " transaction needs" : " transactions need") +
                 " a check in the output file before it is imported; a transaction whose split amounts did not "
                 "add up was written as one split of its whole amount, so that it still balances.");
        if (result.status == ConvertStatus::OverwriteDeclined)
            Note("kept the existing output file " + DisplayText(options.outputFile) +
                 (onTerminal ? "." : "; add --overwrite to replace it."));
        if (result.status == ConvertStatus::FileError)
            Note("the output file " + DisplayText(options.outputFile) + " was not written.");
        // Printed only when the policy cancelled the run. A user who cancelled at the prompt knows
        // why it stopped.
        if (result.status == ConvertStatus::RunFailed && runner.CancelledByPolicy())
            Note("a transaction needs a choice of vendor or account; convert on a terminal, or give "
                 "--unresolved ask, guess or ignore.");
        // Also after a cancel: what was learned before it is kept. A save that
        // failed before the replacement is tried once more.
        if (result.status != ConvertStatus::OutOfMemory) {
            saveLearned();
        } else {
            // The lists save themselves when they are destroyed, so after running out of memory
            // their changes must be dropped explicitly to keep them out of the profile.
            for (CAssociationList* list : {&autoAccount, &autoPayee, &autoAssociation}) list->DiscardChanges();
        }
        // A profile that could not be read was named at the start and is left alone.
        if (CString unreadable; saveFailed && !ProfileUnreadable(unreadable)) {
            Note("could not save the remembered names in " + DisplayText(GetProfilePath()) + ": " +
                 DisplayText(saveError) + "." +
                 (result.status == ConvertStatus::Succeeded ? " The output file itself is complete." : ""));
            // Overrides even a successful conversion, so that a script notices the lost names; the
            // note above tells the user that the output is still good.
            code = kExitFailed;
        }
    }
    // Removes the handler and then empties the private temporary folder, so nothing that uses this
    // folder may run after it.
    CBatchInterrupts::Uninstall();
    return code;
}
