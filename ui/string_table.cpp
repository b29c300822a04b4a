#include "ui/resources.h"

const StringTable& ProgramStrings() {
    static const StringTable table = {
        {IDS_ABOUTBOX, "&About Pelorin..."},
        {IDS_CONFIRM_REMOVE_ACCOUNTS, "Are you sure you want to remove all account mappings?\n\n(Press F1 for Help.)"},
        {IDS_CONFIRM_REMOVE_PAYEES, "Are you sure you want to remove all payee mappings?\n\n(Press F1 for Help.)"},
        {IDS_NO_INPUT_FILE, "Could not find input file\n\n(Press F1 for Help.)"},
        {IDS_CANNOT_OPEN_OUTPUT, "Could not open output file for writing\n\n(Press F1 for Help.)"},
        {IDS_NO_ACCOUNT, "Please specify an account to assign to all imported values.\n\n(Press F1 for Help.)"},
        {IDS_CANNOT_LOAD_EXPORT,
         "Could not load given Quickbooks\xC2\xAE Export File.  It may be in an invalid format.\n\n(Press F1 for Help.)"},
        {IDS_NOT_ALL_IMPORTED, "Could not import one or more transactions because %1!s!\n\n(Press F1 for Help.)"},
        {IDS_OVERWRITE, "The IIF file you specified already exists.  Overwrite?\n\n(Press F1 for Help.)"},
        {IDS_SPECIFY_INPUT, "Please specify an input file.\n\n(Press F1 for Help.)"},
        {IDS_SPECIFY_OUTPUT, "Please specify an output file.\n\n(Press F1 for Help.)"},
        {IDS_SUCCESS,
         "Conversion Successful!\n\n%1!d! Transactions in Input File.\n%2!d! Transactions in Output File.\n\n"
         "(Press F1 for Help.)"},
        {IDS_INVALID_EXPORT,
         "Please specify a valid Quickbooks\xC2\xAE Export File containing both a Chart of Accounts and a List of "
         "Vendors.\n\n(Press F1 for Help.)"},
        {IDS_WEB_ADDRESS, "https://example.org/veltrane/"},
        {IDS_FEEDBACK_ADDRESS, "https://example.org/veltrane/feedback/"},
        {IDS_VERSION, "1.20"},
    };
    return table;
}

void InstallProgramStrings() { InstallStringTable(&ProgramStrings()); }
