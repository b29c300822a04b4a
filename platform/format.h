#pragma once
// Message formatting with numbered inserts: "%1!d!" (a decimal number) and
// "%2!s!" (a string). "%%" gives one percent sign. Inserts that are not given
// stay as they are written.
#include <initializer_list>
#include <variant>

#include "platform/cstring.h"

using FormatArg = std::variant<long long, CString>;

CString FormatMessageText(std::string_view format, std::initializer_list<FormatArg> args);
