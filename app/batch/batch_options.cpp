/*
 * Turns the command line into a BatchOptions and an outcome that tells the caller which task to
 * run, and composes the usage text. A loop reads the arguments, checks each value by itself and
 * notes the option's name. Checks that involve several options come after the loop and work on the
 * noted names, so the order of the options does not matter. The first problem found ends the parse
 * with its text in error. Help and version are answered before the checks for missing or clashing
 * options, but after the loop has accepted every argument.
 */
#include "app/batch/batch_options.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "engine/ledger.h"
#include "platform/files.h"
#include "platform/profile.h"

namespace {

// The match is exact and case-sensitive, so "Ask" is refused. An empty result leaves the wording
// of the error to the caller, which still has the text the user typed.
std::optional<UnresolvedPolicy> PolicyFromName(const std::string& name) {
    if (name == "ask") return UnresolvedPolicy::Ask;
    if (name == "guess") return UnresolvedPolicy::Guess;
    if (name == "ignore") return UnresolvedPolicy::Ignore;
    if (name == "cancel") return UnresolvedPolicy::Cancel;
    return std::nullopt;
}

std::optional<DuplicatePolicy> DuplicatePolicyFromName(const std::string& name) {
    if (name == "warn") return DuplicatePolicy::Warn;
    if (name == "skip") return DuplicatePolicy::Skip;
    if (name == "fail") return DuplicatePolicy::Fail;
    return std::nullopt;
}

// The options of OFX and CSV input: what they set, or false with the error.
bool ParseInputOption(const std::string& name, const std::string& value, CInputSettings& input, std::string& error) {
    if (name == "--input-format") {
        if (value == "qif" || value == "ofx" || value == "csv") {
            // The flag tells a format the user named from the field's default; the later check for
            // a build without the OFX and CSV readers depends on it.
            input.formatGiven = true;
            input.format = value == "qif" ? InputFormat::Qif : value == "ofx" ? InputFormat::Ofx : InputFormat::Csv;
            return true;
        }
        error = "--input-format takes qif, ofx or csv, not '" + value + "'";
        return false;
    }
    if (name == "--statement") {
        // Blanks are trimmed before the test, so a value of blanks alone is refused like an empty
        // one.
        input.statement = TrimBlanks(CString(value));
        if (!input.statement.IsEmpty()) return true;
        error = "--statement needs the last digits of a card statement's account";
        return false;
    }
    if (name == "--csv-map") {
        CString problem;
        if (ParseCsvMap(value, input.map, problem)) {
            input.mapGiven = true;
            return true;
        }
        // ParseCsvMap words the problem; the prefix tells the user which option it belongs to.
        error = "--csv-map: " + problem;
        return false;
    }
    if (name == "--date-order") {
        // The result is stored before it is checked. Undecided doubles as the mark of an
        // unreadable value, so nobody can ask for it by name, and the field holds it after a
        // refusal.
        input.dateOrder = DateOrderFromText(value);
        if (input.dateOrder != CDateOrder::Undecided) return true;
        error = "--date-order takes mdy, dmy or ymd, not '" + value + "'";
        return false;
    }
    if (name == "--charges") {
        if (value == "positive" || value == "negative") {
            input.charges = value == "positive" ? CChargeSign::Positive : CChargeSign::Negative;
            return true;
        }
        error = "--charges takes positive or negative, not '" + value + "'";
        return false;
    }
    return false;
}

// The parse loop sends these names to ParseInputOption. Each name here needs a branch there: a
// name without one would come back as false with no error text, and the user would get a usage
// error without a reason.
constexpr const char* kInputOptions[] = {"--input-format", "--statement", "--csv-map", "--date-order", "--charges"};

// Ties an option to the BatchOptions member that takes its text. The member pointer lets one loop
// fill all of them, so a further option of plain text needs a row in the table below and a field,
// but no branch in the parser.
struct ValueOption {
    const char* name;
    CString BatchOptions::*field;
};

constexpr ValueOption kValueOptions[] = {
    {"--export", &BatchOptions::exportFile},
    {"--input", &BatchOptions::inputFile},
    {"--output", &BatchOptions::outputFile},
    {"--account", &BatchOptions::account},
    {"--profile", &BatchOptions::profile},
    {"--forget-converted", &BatchOptions::forgetAccount},
};

}  // namespace

// The reverse of PolicyFromName: the four words must stay the same in both, so that a printed
// policy can be typed back as a value of --unresolved.
const char* PolicyName(UnresolvedPolicy policy) {
    switch (policy) {
    case UnresolvedPolicy::Ask: return "ask";
    case UnresolvedPolicy::Guess: return "guess";
    case UnresolvedPolicy::Ignore: return "ignore";
    case UnresolvedPolicy::Cancel: return "cancel";
    }
    // Reached only by a value outside the enumeration, which is then named like the policy that
    // writes nothing.
    return "cancel";
}

// options starts again from the defaults, so nothing a caller put there survives; after a failure
// it holds whatever was read up to that point. error is written only when something is refused and
// is not cleared on success, so callers must go by the outcome and not by whether error is empty.
ParseOutcome ParseBatchArguments(const std::vector<std::string>& args, BatchOptions& options, std::string& error) {
    options = BatchOptions{};
    std::vector<std::string> seen;
    // Refuses a repeated option and notes a new one, which makes it the source of the names the
    // later checks look up. It sees the name without its value, so "--input=a --input b" counts as
    // twice. Help and version do not pass through here and may be repeated.
    auto once = [&](const std::string& name) {
        for (const auto& s : seen)
            if (s == name) {
                error = "option " + name + " given twice";
                return false;
            }
        seen.push_back(name);
        return true;
    };
    bool help = false, version = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        // Only arguments with two leading dashes are split, and at the first equals sign alone, so
        // a value may contain more of them: "--csv-map=date=1,payee=2,amount=3" becomes the name
        // "--csv-map" and the value "date=1,payee=2,amount=3".
        if (arg.rfind("--", 0) == 0) {
            auto eq = arg.find('=');
            if (eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        // An inline value wins even when it is empty, so "--input=" does not reach for the next
        // argument. Otherwise the next argument is taken whatever it looks like, which is what
        // lets "--input -" name standard input. Moving i on keeps the loop from reading that value
        // again as an option.
        auto takeValue = [&](std::string& value) {
            if (inlineValue) {
                value = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = "option " + arg + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        // An inline value counts even when empty, so "--overwrite=" is refused just as
        // "--overwrite=yes" is.
        auto noValue = [&]() {
            if (!inlineValue) return true;
            error = "option " + arg + " takes no value";
            return false;
        };

        if (arg == "--help" || arg == "-h") {
            if (!noValue()) return ParseOutcome::UsageError;
            // Only noted here, because the loop goes on: "--help --bogus" is still a usage error.
            // When both help and version are given, help wins after the loop.
            help = true;
            continue;
        }
        if (arg == "--version") {
            if (!noValue()) return ParseOutcome::UsageError;
            version = true;
            continue;
        }
        if (arg == "--overwrite") {
            if (!noValue() || !once(arg)) return ParseOutcome::UsageError;
            options.overwrite = true;
            continue;
        }
        if (arg == "--unresolved") {
            std::string value;
            if (!once(arg) || !takeValue(value)) return ParseOutcome::UsageError;
            auto policy = PolicyFromName(value);
            if (!policy) {
                error = "--unresolved takes ask, guess, ignore or cancel, not '" + value + "'";
                return ParseOutcome::UsageError;
            }
            options.policy = *policy;
            // Cancel is also the default policy, so the value alone cannot show whether the user
            // chose it; the flag can.
            options.policyGiven = true;
            continue;
        }
        if (arg == "--report") {
            if (!once(arg)) return ParseOutcome::UsageError;
            options.report = ReportFormat::Text;
            // The value is optional, so it must be attached with an equals sign. takeValue is not
            // used, as it would swallow the next option: in "--report --export x" the export must
            // stay an option of its own. A separate "--report json" leaves "json" as an unexpected
            // argument, and "--report=" is refused because its empty value is neither word.
            if (inlineValue && *inlineValue == "json") {
                options.report = ReportFormat::Json;
            } else if (inlineValue && *inlineValue != "text") {
                error = "--report takes =json or =text, not '" + *inlineValue + "'";
                return ParseOutcome::UsageError;
            }
            continue;
        }
        if (arg == "--skip-bad-rows") {
            if (!noValue() || !once(arg)) return ParseOutcome::UsageError;
            options.input.skipBadRows = true;
            continue;
        }
        // arg is a std::string, so the search compares characters and not the addresses of the
        // literals.
        if (std::find(std::begin(kInputOptions), std::end(kInputOptions), arg) != std::end(kInputOptions)) {
            std::string value;
            if (!once(arg) || !takeValue(value)) return ParseOutcome::UsageError;
            if (!ParseInputOption(arg, value, options.input, error)) return ParseOutcome::UsageError;
            continue;
        }
        if (arg == "--duplicates") {
            std::string value;
            if (!once(arg) || !takeValue(value)) return ParseOutcome::UsageError;
            auto policy = DuplicatePolicyFromName(value);
            if (!policy) {
                error = "--duplicates takes warn, skip or fail, not '" + value + "'";
                return ParseOutcome::UsageError;
            }
            options.duplicates = *policy;
            continue;
        }
        bool known = false;
        for (const auto& opt : kValueOptions) {
            if (arg != opt.name) continue;
            std::string value;
            if (!once(arg) || !takeValue(value)) return ParseOutcome::UsageError;
            options.*(opt.field) = value;
            // The flag is set for an empty name too, which lets profileNamed refuse "--profile="
            // instead of quietly falling back to the default profile.
            if (arg == "--profile") options.profileGiven = true;
            known = true;
            break;
        }
        if (known) continue;
        // Anything with a leading dash is called an option, so a lone "-" that no option took as
        // its value is reported as unknown option "-".
        error = arg.rfind("-", 0) == 0 ? "unknown option " + arg : "unexpected argument '" + arg + "'";
        return ParseOutcome::UsageError;
    }
    if (help) return ParseOutcome::Help;
    if (version) return ParseOutcome::Version;

    // Looks at the noted names and not at the values, so an option with an empty value counts as
    // given. It can find only options that went through once().
    auto given = [&](const char* name) {
        for (const auto& s : seen)
            if (s == name) return true;
        return false;
    };
    auto profileNamed = [&] {
        if (!options.profileGiven || !options.profile.IsEmpty()) return true;
        error = "--profile needs a file name";
        return false;
    };
    // The loop has already checked the values, so a wrong word after --duplicates is a usage error
    // even in a build without a ledger; a valid one is answered with Unavailable.
    if (!VELTRANE_HAVE_LEDGER)
        for (const char* option : {"--duplicates", "--forget-converted"})
            if (given(option)) {
                error = std::string(option) +
                        " is not available in the Windows build, which keeps no ledger of converted transactions.";
                return ParseOutcome::Unavailable;
            }
    // Has to come before the check for missing options, since forgetting names no export, input,
    // output or account and would be refused there.
    if (given("--forget-converted")) {
        // Forgetting is a task of its own, not part of a conversion.
        for (const auto& s : seen)
            if (s != "--forget-converted" && s != "--profile") {
                error = "--forget-converted takes no other option than --profile, not " + s;
                return ParseOutcome::UsageError;
            }
        if (TrimBlanks(options.forgetAccount).IsEmpty()) {
            error = "--forget-converted needs the name of a credit-card account";
            return ParseOutcome::UsageError;
        }
        return profileNamed() ? ParseOutcome::Forget : ParseOutcome::UsageError;
    }

    // Without the readers, only a QIF file can be named.
    if (!InputFormatAvailable(InputFormat::Ofx)) {
        for (const char* name : {"--statement", "--csv-map", "--date-order", "--charges", "--skip-bad-rows"})
            if (given(name)) {
                error = std::string(name) + " is not available in the Windows build, which reads no OFX or CSV files.";
                return ParseOutcome::Unavailable;
            }
        // Naming qif passes, as that is the format this build does read; the flag keeps an input
        // without the option out of this check.
        if (options.input.formatGiven && options.input.format != InputFormat::Qif) {
            error = "--input-format ofx and csv are not available in the Windows build, which reads no OFX or CSV files.";
            return ParseOutcome::Unavailable;
        }
    }
    const bool report = given("--report");
    if (report) {
        // The report only reads: nothing to write, overwrite or guard.
        for (const char* refused : {"--output", "--overwrite", "--duplicates"})
            if (given(refused)) {
                error = std::string("--report writes nothing, so it takes no ") + refused;
                return ParseOutcome::UsageError;
            }
    }
    // Collects all missing names before it fails, so the user sees them at once. With only
    // --export and --input given, a conversion reports "missing --output, --account" and a report
    // "missing --account", because a report has no output file.
    std::string missing;
    for (const char* required : {"--export", "--input", "--output", "--account"})
        if (!given(required) && !(report && std::string_view(required) == "--output"))
            missing += missing.empty() ? required : std::string(", ") + required;
    if (!missing.empty()) {
        error = "missing " + missing;
        return ParseOutcome::UsageError;
    }
    // Only a policy the user typed is refused here. Without --unresolved, policyGiven stays false
    // and the choice of a default is left to the caller. A report asks nothing, so it may read
    // standard input along with "ask".
    if (!report && options.inputFile == kStandardStream && options.policyGiven &&
        options.policy == UnresolvedPolicy::Ask) {
        error = "--input - reads the Quicken file from standard input, so --unresolved ask cannot read answers there";
        return ParseOutcome::UsageError;
    }
    if (!profileNamed()) return ParseOutcome::UsageError;
    return report ? ParseOutcome::Report : ParseOutcome::Run;
}

// The text is put together at each call because it names the profile and ledger paths in effect on
// this machine, which are known only at run time.
std::string UsageText() {
    std::string text =
        "Usage: veltrane-convert --export FILE --input FILE --output FILE --account NAME\n"
        "                        [--unresolved ask|guess|ignore|cancel] [--duplicates warn|skip|fail]\n"
        "                        [--overwrite] [--profile FILE] [INPUT OPTIONS]\n"
        "       veltrane-convert --report[=json] --export FILE --input FILE --account NAME\n"
        "                        [--unresolved ask|guess|ignore|cancel] [--profile FILE] [INPUT OPTIONS]\n"
        "       veltrane-convert --forget-converted NAME [--profile FILE]\n"
        "       veltrane-convert --help | --version\n"
        "\n"
        "Converts the credit-card transactions of a Quicken file (QIF), of an OFX or QFX download\n"
        "or of a card issuer's CSV export into an IIF file that QuickBooks imports, with the vendor\n"
        "and account names of a QuickBooks list export.\n"
        "It converts exactly as the Veltrane window does and shares its remembered names.\n"
        "\n"
        "  --export FILE      QuickBooks list export (IIF) with the chart of accounts and the vendors\n"
        "  --input FILE       the file to convert (QIF, OFX/QFX or CSV); - reads standard input\n"
        "  --output FILE      the IIF file to write; an existing one is replaced only with\n"
        "                     --overwrite or after a yes on the terminal; a device or FIFO\n"
        "                     is written into; - writes standard output\n"
        "  --account NAME     the credit-card account (type CCARD) of the export file\n"
        "  --unresolved HOW   a transaction whose vendor or account is not known is\n"
        "                       ask     shown on the terminal for you to choose (default on a terminal)\n"
        "                       guess   written with the preselected best guesses when there is\n"
        "                               one for both, otherwise left out\n"
        "                       ignore  left out\n"
        "                       cancel  the end of the run: nothing is written (default otherwise)\n"
        "  --duplicates HOW   a transaction converted before (the same card, date, amount, payee and\n"
        "                     number are in the ledger of converted transactions) is\n"
        "                       warn    converted again and listed on standard error (default)\n"
        "                       skip    left out; the list on standard error says how many\n"
        "                       fail    listed, and the end of the run: nothing is written\n"
        "  --forget-converted NAME\n"
        "                     remove the converted transactions of the credit-card account NAME\n"
        "                     from the ledger, so that none of them counts as converted\n"
        "  --report[=json]    write nothing: show how each payee and category text of the input\n"
        "                     would resolve (exact, remembered, guess, would ask or unresolved),\n"
        "                     with counts and totals and the transactions converted before, as a\n"
        "                     table or as JSON on standard output; asks nothing and learns nothing\n"
        "  --overwrite        replace an existing output file without asking\n"
        "  --profile FILE     the file of remembered names to use instead of the window program's\n"
        "  --input-format F   read the input as qif, ofx or csv (else told apart by what it holds)\n"
        "  --statement LAST4  of an OFX file with several card statements, the one whose account\n"
        "                     number ends in LAST4 (without it such a file is refused with the list)\n"
        "  --csv-map MAP      the columns of a CSV file, counted from 1 as a spreadsheet shows them:\n"
        "                     date=N,payee=N,amount=N or date=N,payee=N,debit=N,credit=N, and\n"
        "                     optionally memo=N, number=N, category=N\n"
        "  --date-order ORDER\n"
        "                     the order of a CSV file's numeric dates (mdy, dmy or ymd) when its\n"
        "                     values leave it open\n"
        "  --charges SIGN     a CSV file with one amount column shows a charge as positive or negative\n"
        "  --skip-bad-rows    convert a CSV file's other rows when some cannot be read (they are listed)\n"
        "  --help, --version\n"
        "\n"
        "A CSV layout that needed --csv-map, --date-order or --charges is remembered with the names,\n"
        "so the next file with the same header needs none of them.\n"
        "\n"
#if VELTRANE_HAVE_LEDGER
        "Remembered names live in $VELTRANE_CONFIG_DIR, else $XDG_CONFIG_HOME, else ~/.config,\n"
#else
        "Remembered names live in %VELTRANE_CONFIG_DIR%, else %APPDATA%\\Veltrane,\n"
#endif
        "file veltrane.INI";
    CString path = DefaultProfilePath();
    // The file name before this has no full stop, since the path may still follow it; the next
    // part begins with the stop and closes the sentence either way.
    if (!path.IsEmpty()) text += " (here: " + path + ")";
#if !VELTRANE_HAVE_LEDGER
    text +=
        ".\n"
        "The Windows build keeps no ledger of converted transactions: --duplicates and\n"
        "--forget-converted are not available in it";
#else
    text +=
        ".\n"
        "The ledger of converted transactions lies beside the profile and is named after it\n"
        "(veltrane.ledger.sqlite) when --profile or $VELTRANE_CONFIG_DIR names the profile; otherwise\n"
        "it is $XDG_DATA_HOME/veltrane/ledger.sqlite, else ~/.local/share/veltrane/ledger.sqlite";
    // Beside the profile, the profile's own "here" names its folder.
    const CString ledger = LedgerPathForProfile();
    // An empty ledger path is left out, so the sentence then ends with the general description.
    if (!ledger.IsEmpty() && FolderOf(ledger) != FolderOf(path)) text += " (here: " + ledger + ")";
#endif
    text +=
        ".\n"
        "\n"
        "Exit status: 0 converted (also when transactions were left out), 1 the conversion failed,\n"
        "was cancelled, found transactions converted before (--duplicates fail) or the output file\n"
        "was kept, 2 wrong usage or invalid inputs.\n";
    return text;
}
