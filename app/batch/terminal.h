#pragma once
// The terminal side of the batch converter: showing file text safely and
// reading the user's answers line by line.
#include <cstdio>
#include <string>
#include <string_view>

// Bytes as a terminal should show them: valid UTF-8 stays as it is, anything
// else is read as Windows-1252 (what Quicken writes); control characters turn
// into '?' so that a file cannot move the cursor or retitle the terminal.
std::string DisplayText(std::string_view bytes);

// Case-insensitive (A to Z) "contains" on the display form, so a user who
// types "café" finds an item stored in Windows-1252.
bool DisplayContains(std::string_view item, std::string_view typed);

// A status line on a terminal, rewritten in place; cleared before other output.
class CProgressLine {
public:
    CProgressLine(std::FILE* out, bool enabled) : out_(out), enabled_(enabled) {}
    void Show(std::string_view text);
    bool Enabled() const { return enabled_; }
    void Clear();

private:
    std::FILE* out_;
    bool enabled_;
    bool shown_ = false;
};

class CTerminal {
public:
    enum class ReadResult { Line, End, Interrupted };

    CTerminal(int inFd, std::FILE* out);
    CTerminal(const CTerminal&) = delete;
    CTerminal& operator=(const CTerminal&) = delete;

    // One line without its end (a CR before the LF is dropped). An interrupt
    // (Ctrl-C, hang-up) while waiting ends the wait.
    ReadResult ReadLine(std::string& line);
    // Shows the question and reads the answer; Yes only for y or yes.
    bool AskYesNo(const std::string& question);
    void Print(std::string_view text);
    bool InputIsTerminal() const;

private:
    int fd_;
    std::FILE* out_;
    std::string pending_;
    bool ended_ = false;
};
