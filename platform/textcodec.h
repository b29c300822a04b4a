#pragma once
// How stored bytes become text on screen. Names come from files written on
// Windows (Windows-1252) or here (UTF-8); we never convert the bytes, we only
// choose how to show them: valid UTF-8 as UTF-8, anything else as 1252.
#include <string_view>

#include "platform/cstring.h"

// Appends the UTF-8 bytes of one code point.
void AppendUtf8(CString& out, char32_t codePoint);
bool IsValidUtf8(std::string_view bytes);
// Every byte read as Windows-1252; the five unassigned bytes map to the C1
// controls of the same number, as Windows itself does.
CString Windows1252ToUtf8(std::string_view bytes);
// The UTF-8 text to show for the bytes.
CString DisplayTextUtf8(std::string_view bytes);
// "&x" shows as "x" (the mnemonic), "&&" as one "&"; a trailing "&" is dropped.
CString StripMnemonics(std::string_view text);
