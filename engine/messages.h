#pragma once
// The messages the conversion shows: string-table numbers, box styles and
// the help topic they open. The rest of the program's resources are in
// ui/resources.h, which includes these.

// Strings of the conversion.
enum : unsigned {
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
    IDS_FILE_REFUSED = 57693,
    IDS_OUTPUT_FOLDER = 57694,
    IDS_NO_CREDIT_CARD = 57695,
    IDS_RECORD_PROBLEMS = 57696,
    IDS_OUT_OF_MEMORY = 57699,
    IDS_TEMP_FOLDER = 57700,
    IDS_INPUT_REFUSED = 57708,
    IDS_INPUT_LEFT_OUT = 57709,
    IDS_FORMAT_UNAVAILABLE = 57710,
    IDS_LAYOUT_NOT_SAVED = 57711,
};

// Message boxes of the system: styles and help context.
enum : unsigned {
    STYLE_ERROR = 48, STYLE_REPORT = 64, STYLE_QUESTION = 36, STYLE_WARN_QUESTION = 52,
};
enum : unsigned { HELP_TOPIC_MESSAGES = 2001 };
