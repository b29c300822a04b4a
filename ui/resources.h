#pragma once
// Resource numbers: dialogs, icons, menu, strings, commands and controls.
#include "engine/messages.h"
#include "platform/stringtable.h"

enum : unsigned {
    // dialogs (also their help topics)
    IDD_ABOUTBOX = 100, IDD_CONVERTER_DIALOG = 102, IDD_SELECT_NAME = 129, IDD_EDIT_GUESSES = 130,
    IDD_DUPLICATES = 131, IDD_PREVIEW = 132, IDD_CHOOSE_STATEMENT = 133, IDD_CSV_COLUMNS = 134,
    // icons and menu
    IDR_MAINFRAME = 128, IDI_FOLDER = 135, IDR_MENU = 136,
    // help topics beyond the dialogs
    HELP_TOPIC_GETTING_STARTED = 2014,   // and HELP_TOPIC_MESSAGES, engine/messages.h
    // commands
    IDM_ABOUTBOX = 16, ID_APP_EXIT_CMD = 2, ID_HELP_ABOUT = 1046, ID_FORGET_CONVERTED = 1047,
};

// Strings beyond the conversion's (engine/messages.h).
enum : unsigned {
    IDS_ABOUTBOX = 101,
    IDS_CONFIRM_REMOVE_ACCOUNTS = 57671,
    IDS_CONFIRM_REMOVE_PAYEES = 57672,
    IDS_WEB_ADDRESS = 57687,
    IDS_FEEDBACK_ADDRESS = 57688,
    IDS_VERSION = 57692,
    IDS_PROFILE_NOT_SAVED = 57697,
    IDS_PROFILE_UNREADABLE = 57698,
    IDS_LEDGER_UNUSABLE = 57701,
    IDS_FORGET_NO_CARD = 57702,
    IDS_FORGET_CONFIRM = 57703,
    IDS_FORGET_DONE = 57704,
    IDS_FORGET_NONE = 57705,
    IDS_LEDGER_PROBLEM = 57706,
    IDS_PREVIEW_NO_CARD = 57707,
    // The window's questions about an OFX or CSV input.
    IDS_BAD_ROWS = 57730,
    IDS_CSV_NO_COLUMNS = 57731,
    IDS_CSV_AMOUNT_TWICE = 57732,
    IDS_CSV_NO_DATE_ORDER = 57733,
    IDS_CSV_NO_CHARGE_SIGN = 57734,
};

// The program's string table; InstallProgramStrings makes it the one in use.
const StringTable& ProgramStrings();
void InstallProgramStrings();
