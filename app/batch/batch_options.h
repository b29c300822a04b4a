#pragma once
// The batch converter's command line.
#include <string>
#include <vector>

#include "engine/card_input.h"
#include "platform/cstring.h"

// How a transaction that needs a choice is answered.
enum class UnresolvedPolicy { Ask, Guess, Ignore, Cancel };

// What happens to transactions the ledger says were converted before.
enum class DuplicatePolicy { Warn, Skip, Fail };

// --report: how the input would resolve, as a table or as JSON.
enum class ReportFormat { None, Text, Json };

struct BatchOptions {
    CString exportFile;
    CString inputFile;
    CString outputFile;
    CString account;
    bool policyGiven = false;   // false: ask on a terminal, cancel otherwise
    UnresolvedPolicy policy = UnresolvedPolicy::Cancel;
    bool overwrite = false;
    bool profileGiven = false;
    CString profile;
    DuplicatePolicy duplicates = DuplicatePolicy::Warn;
    CString forgetAccount;   // --forget-converted
    ReportFormat report = ReportFormat::None;
    // --input-format, --statement, --csv-map, --date-order, --charges, --skip-bad-rows
    CInputSettings input;
};

// "-" as the input or output file: standard input or standard output.
inline constexpr const char* kStandardStream = "-";

// Unavailable: an option of a feature this build lacks (error says which).
enum class ParseOutcome { Run, Forget, Report, Help, Version, UsageError, Unavailable };

// Reads the arguments after the program name. On a usage error, error says why.
// An option given with an empty value ("--input ''") is taken as given: the
// conversion's own checks then report it, as the window does.
ParseOutcome ParseBatchArguments(const std::vector<std::string>& args, BatchOptions& options, std::string& error);

const char* PolicyName(UnresolvedPolicy policy);
std::string UsageText();
