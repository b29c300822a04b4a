#pragma once
// Resource numbers: dialogs, icons, menu, strings, commands and controls.
#include "platform/stringtable.h"

enum : unsigned {
    // dialogs (also their help topics)
    IDD_ABOUTBOX = 100, IDD_CONVERTER_DIALOG = 102, IDD_SELECT_NAME = 129, IDD_EDIT_GUESSES = 130,
    IDD_DUPLICATES = 131, IDD_PREVIEW = 132,
    // icons and menu
    IDR_MAINFRAME = 128, IDI_FOLDER = 135, IDR_MENU = 136,
    // help topics beyond the dialogs
    HELP_TOPIC_MESSAGES = 2001, HELP_TOPIC_GETTING_STARTED = 2014,
    // commands
    IDM_ABOUTBOX = 16, ID_APP_EXIT_CMD = 2, ID_HELP_ABOUT = 1046, ID_FORGET_CONVERTED = 1047,
};

enum : unsigned {
    IDS_ABOUTBOX = 101,
    IDS_CONFIRM_REMOVE_ACCOUNTS = 57671,
    IDS_CONFIRM_REMOVE_PAYEES = 57672,
    IDS_NO_INPUT_FILE = 57673,
    IDS_CANNOT_OPEN_OUTPUT = 57674,
    IDS_NO_ACCOUNT = 57675,
    IDS_CANNOT_LOAD_EXPORT = 57676,
    IDS_NOT_ALL_IMPORTED = 57677,
    IDS_OVERWRITE = 57678,
    IDS_SPECIFY_INPUT = 57679,
    IDS_SPECIFY_OUTPUT = 57680,
    IDS_SUCCESS = 57681,
    IDS_INVALID_EXPORT = 57686,
    IDS_WEB_ADDRESS = 57687,
    IDS_FEEDBACK_ADDRESS = 57688,
    IDS_VERSION = 57692,
    IDS_FILE_REFUSED = 57693,
    IDS_OUTPUT_FOLDER = 57694,
    IDS_NO_CREDIT_CARD = 57695,
    IDS_RECORD_PROBLEMS = 57696,
    IDS_PROFILE_NOT_SAVED = 57697,
    IDS_PROFILE_UNREADABLE = 57698,
    IDS_OUT_OF_MEMORY = 57699,
    IDS_TEMP_FOLDER = 57700,
    IDS_LEDGER_UNUSABLE = 57701,
    IDS_FORGET_NO_CARD = 57702,
    IDS_FORGET_CONFIRM = 57703,
    IDS_FORGET_DONE = 57704,
    IDS_FORGET_NONE = 57705,
    IDS_LEDGER_PROBLEM = 57706,
    IDS_PREVIEW_NO_CARD = 57707,
};

// Message boxes of the system: styles and help context.
enum : unsigned {
    STYLE_ERROR = 48, STYLE_REPORT = 64, STYLE_QUESTION = 36, STYLE_WARN_QUESTION = 52,
};

// The program's string table; InstallProgramStrings makes it the one in use.
const StringTable& ProgramStrings();
void InstallProgramStrings();
