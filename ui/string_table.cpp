/*
 * Holds the texts of the program in one table keyed by resource id, and hands that table to the
 * platform's string lookup. The table is built on the first call of ProgramStrings, which
 * InstallProgramStrings makes when it passes the address on. Other code then asks for a text by
 * its id, as CheckFirstUse does with IDS_VERSION, and fills in any numbered inserts itself. The
 * entries are therefore templates, and their inserts have to agree with the arguments given at the
 * place of use.
 */
#include "ui/resources.h"

#include "veltrane_version.h"

// An insert such as %2!s! names the argument's position and its type: s for text, d for a whole
// number. IDS_FORGET_DONE with 12 and "Card A" reads "Removed 12 converted transactions of Card
// A.", while IDS_FORGET_NONE takes the card as its first argument. Changing a number or type here
// means changing the callers too. Where a full stop follows the insert, as in IDS_LEDGER_PROBLEM,
// the argument comes without one; IDS_FILE_REFUSED adds none. The bytes \xC2\xAE are the
// registered sign in UTF-8; the blank after them also ends the escape, which would otherwise
// swallow the E of "Export".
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
        {IDS_VERSION, VELTRANE_VERSION},
        {IDS_FILE_REFUSED, "%1!s!\n\n(Press F1 for Help.)"},
        {IDS_OUTPUT_FOLDER, "The output file cannot be made in the folder %1!s!: %2!s!.\n\n(Press F1 for Help.)"},
        {IDS_NO_CREDIT_CARD,
         "The input file holds no credit-card transactions.\n\nSections found: %1!s!.\n\nThe output file holds "
         "only the IIF header lines.\n\n(Press F1 for Help.)"},
        {IDS_INPUT_REFUSED,
         "The input file %1!s! cannot be converted: %2!s!.\n\nNothing was written.\n\n(Press F1 for Help.)"},
        {IDS_LAYOUT_NOT_SAVED,
         "The columns of this CSV file could not be remembered in %1!s!: %2!s!. The next file of the same "
         "layout will ask again.\n\n(Press F1 for Help.)"},
        {IDS_INPUT_LEFT_OUT, "Not converted from the input file: %1!s!.\n\n(Press F1 for Help.)"},
        {IDS_FORMAT_UNAVAILABLE,
         "This build of the program cannot read %1!s! files; convert a QIF file instead.\n\nNothing was "
         "written.\n\n(Press F1 for Help.)"},
        {IDS_RECORD_PROBLEMS,
         "Check %1!d! of the transactions in the output file before you import it. The first is transaction %2!d! "
         "of the input file (date %3!s!, amount %4!s!): %5!s!.\n\nA transaction whose split amounts did not add "
         "up was written as one split of its whole amount, so that it still balances.\n\n(Press F1 for Help.)"},
        {IDS_PROFILE_NOT_SAVED,
         "The remembered names and settings could not be saved in %1!s!: %2!s!.\n\nThey are kept while the "
         "program runs, and the next save tries again.\n\n(Press F1 for Help.)"},
        {IDS_PROFILE_UNREADABLE,
         "The remembered names and settings in %1!s! could not be read: %2!s!.\n\nThe program goes on without "
         "them and leaves that file as it is.\n\n(Press F1 for Help.)"},
        {IDS_OUT_OF_MEMORY,
         "There is not enough memory to convert the input file.\n\nNothing was written: the output file and "
         "the remembered names are as they were.\n\n(Press F1 for Help.)"},
        {IDS_LEDGER_UNUSABLE,
         "The check for transactions converted before cannot be made: %1!s!.\n\nThe conversion goes on without "
         "it and records nothing.\n\n(Press F1 for Help.)"},
        {IDS_FORGET_NO_CARD,
         "Please choose the credit card whose converted transactions are to be forgotten.\n\n(Press F1 for Help.)"},
        {IDS_FORGET_CONFIRM,
         "Forget the %1!d! converted transactions of %2!s!?\n\nNone of them will count as converted before: "
         "converting them again asks nothing.\n\n(Press F1 for Help.)"},
        {IDS_FORGET_DONE, "Removed %1!d! converted transactions of %2!s!.\n\n(Press F1 for Help.)"},
        {IDS_FORGET_NONE, "No converted transactions of %1!s! are recorded.\n\n(Press F1 for Help.)"},
        {IDS_LEDGER_PROBLEM, "%1!s!.\n\nNothing was removed.\n\n(Press F1 for Help.)"},
        {IDS_PREVIEW_NO_CARD, "Please choose the credit card to preview the conversion for.\n\n(Press F1 for Help.)"},
        {IDS_BAD_ROWS,
         "Rows of the input file that could not be read: %1!d!.\n\n%2!s!\n\nConvert the other rows without them?"
         "\n\n(Press F1 for Help.)"},
        {IDS_CSV_NO_COLUMNS,
         "Please choose the column that holds the date and the column that holds the amount, or the two columns "
         "of debits and credits.\n\n(Press F1 for Help.)"},
        {IDS_CSV_AMOUNT_TWICE,
         "Please choose either an amount column or the columns of debits and credits, not both.\n\n(Press F1 for "
         "Help.)"},
        {IDS_CSV_NO_DATE_ORDER,
         "Please choose the order of day, month and year in the dates of this file.\n\n(Press F1 for Help.)"},
        {IDS_CSV_NO_CHARGE_SIGN,
         "Please choose whether this file shows a charge as a positive or as a negative amount.\n\n(Press F1 for "
         "Help.)"},
        {IDS_TEMP_FOLDER,
         "The temporary file of the conversion cannot be made in the folder %1!s!: %2!s!.\n\n(Press F1 for "
         "Help.)"},
    };
    // The caller gets a reference to the one static table, not a copy, so each call yields the
    // same address. Neighbouring literals inside an entry are joined without a blank, so a text
    // split over two lines must carry its own blank at the break, as in "(Press F1 for " and
    // "Help.)".
    return table;
}

// Passes a pointer, which stays good after this function returns because the table is static and
// lives until the program ends. A changed IDS_VERSION text has an effect beyond display:
// CheckFirstUse compares it with the saved "Version", opens the getting-started help when they
// differ, and then saves the new text, so the help opens once per change.
void InstallProgramStrings() { InstallStringTable(&ProgramStrings()); }
