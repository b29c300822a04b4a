/*
 * Makes file text fit to show on a terminal, keeps a one-line status display, and reads the user's
 * input by lines. Output that carries file text passes through DisplayText first, and
 * DisplayContains searches that same form, so a match agrees with what the user sees. CTerminal
 * keeps bytes read beyond the current line for the next call.
 */
#include "app/batch/terminal.h"

#include "app/batch/batch_interrupts.h"
#include "platform/console.h"
#include "platform/cstring.h"
#include "platform/textcodec.h"

std::string DisplayText(std::string_view bytes) {
    const CString utf8 = DisplayTextUtf8(bytes);
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        auto b = static_cast<unsigned char>(utf8[i]);
        if (b == '\t') {
            out += ' ';
        } else if (b < 0x20 || b == 0x7F) {
            out += '?';
        } else if (b == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            out += '?';   // a C1 control, U+0080 to U+009F
            ++i;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

// The item is converted for display before its letters are raised, so both sides are compared as
// UTF-8. An empty needle is found in every item.
bool DisplayContains(std::string_view item, std::string_view typed) {
    CString needle = ComparisonForm(typed);
    return UpperAZ(DisplayText(item)).find(needle) != std::string::npos;
}

void CProgressLine::Show(std::string_view text) {
    if (!enabled_) return;
    // The carriage return goes back to the line's start and the escape sequence erases what
    // follows the new text, so a shorter status leaves no tail of a longer one.
    WriteText(out_, "\r" + DisplayText(text) + "\033[K");
    shown_ = true;
}

void CProgressLine::Clear() {
    // Without a status on show nothing is written, so a disabled line puts out no escape codes.
    if (!shown_) return;
    WriteText(out_, "\r\033[K");
    shown_ = false;
}

CTerminal::CTerminal(int inFd, std::FILE* out) : fd_(inFd), out_(out) {}

bool CTerminal::InputIsTerminal() const { return IsTerminal(fd_); }

void CTerminal::Print(std::string_view text) { WriteText(out_, text); }

CTerminal::ReadResult CTerminal::ReadLine(std::string& line) {
    // A question ends without a line break, so a buffered stream could hold it back while the read
    // waits.
    std::fflush(out_);
    CPromptScope prompting;
    for (;;) {
        // Checked before the buffered input, so an interrupt wins over lines already typed ahead.
        if (CBatchInterrupts::Interrupted()) {
            CBatchInterrupts::MarkHandled();
            return ReadResult::Interrupted;
        }
        // One read may bring several lines: after "1\n2\n" this call returns "1" and the next
        // returns "2" without reading.
        auto nl = pending_.find('\n');
        if (nl != std::string::npos) {
            line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return ReadResult::Line;
        }
        // Text after the last line break still counts as a line; the call after it reports End,
        // without reading again.
        if (ended_) {
            if (pending_.empty()) return ReadResult::End;
            line.swap(pending_);
            pending_.clear();
            return ReadResult::Line;
        }
        char buf[4096];
        const long got = ReadInput(fd_, buf, sizeof buf);
        if (got < 0) continue;   // woken, or interrupted: looked at the top
        if (got == 0) {
            ended_ = true;
            continue;
        }
        pending_.append(buf, static_cast<size_t>(got));
    }
}

bool CTerminal::AskYesNo(const std::string& question) {
    CPromptScope prompting;   // from before the question shows: a Ctrl-C is an answer
    Print(question + " [y/N] ");
    std::string answer;
    // End of input and an interrupt both count as No. The line break is written because the cursor
    // still stands behind the question.
    if (ReadLine(answer) != ReadResult::Line) {
        Print("\n");
        return false;
    }
    CString a = ComparisonForm(answer);
    return a == "Y" || a == "YES";
}
