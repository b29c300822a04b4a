#pragma once
// Our help file: one UTF-8 HTML file. Each topic is an element
// <section id="topic-NNN">...</section> (NNN the context number, decimal),
// the contents are <section id="contents">...</section>, and topics link to
// each other with href="#topic-NNN". Reading it needs no display.
#include <string_view>

#include "platform/cstring.h"

// The help commands of WinHelp that the file answers.
enum : unsigned {
    HELP_CONTEXT = 0x0001, HELP_QUIT = 0x0002, HELP_CONTENTS = 0x0003, HELP_FINDER = 0x000B,
};

// The section a help command asks for: "topic-NNN" for a context,
// "contents" for the contents and the finder, empty for anything else.
CString HelpSectionId(unsigned command, unsigned long data);

// The section's inner HTML as a page of its own, with the style sheets of the
// document's head kept. False when no section has this id.
bool ExtractHelpSection(std::string_view document, std::string_view sectionId, CString& html);

// The same from the file; false when the file cannot be read or lacks the section.
bool LoadHelpTopic(const CString& file, const CString& sectionId, CString& html);
