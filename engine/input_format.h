#pragma once
// Which reader a file needs, decided from its first bytes, never from its name.
#include <string>
#include <string_view>

enum class InputFormat { Qif, Ofx, Csv };

// How much of the start of a file the decision looks at.
inline constexpr size_t kInputFormatHeadBytes = 4096;

// The format of a file that starts with `head` (only the first
// kInputFormatHeadBytes count). OFX when "OFXHEADER:", "<?OFX" or an <OFX>
// element appears there; otherwise QIF when there is nothing but blank
// lines, or the first line that is neither blank nor a "#" comment starts
// with "!" or with a QIF field letter followed by its value; CSV otherwise.
InputFormat DetectInputFormat(std::string_view head);

// The same for a file on disk; false (and `format` untouched) when it cannot
// be opened or read.
bool DetectInputFormatOfFile(const std::string& path, InputFormat& format);

// "qif", "ofx" or "csv".
const char* InputFormatName(InputFormat format);
