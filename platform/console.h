#pragma once
// The terminal (a console on Windows): whether a stream is one, reading the
// user's typed lines, writing text to it, and the interrupts (Ctrl-C,
// termination, hang-up) that may come while a program runs.
#include <cstdio>
#include <string_view>

#include "platform/cstring.h"

// The standard streams by number.
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

bool IsTerminal(int fd);

// Waits for input on fd, or for WakeInputWait. Some bytes: their number;
// the end of the input (or a failure): 0; -1 when woken or interrupted
// before anything came, so the caller looks at why and asks again.
// A console gives what was typed as UTF-8.
long ReadInput(int fd, char* buffer, size_t size);

// Writes text (UTF-8) to the stream and flushes it: to a console as its
// characters (UTF-16 on Windows), to a file or pipe as the bytes themselves.
void WriteText(std::FILE* stream, std::string_view text);

// What an interrupt handler is called with; it runs where only the functions
// marked "safe in a handler" may be used.
using InterruptHandler = void (*)(int interrupt);
// Ctrl-C, a request to end and a hang-up reach the handler; a reader that
// went away no longer ends the program (writes fail instead).
void InstallInterruptHandler(InterruptHandler handler);
// The interrupts end the program again, as they do by default.
void RemoveInterruptHandler();
// Ends the program as the interrupt would by default. Safe in a handler.
void EndByInterrupt(int interrupt);
// Ends a ReadInput that waits. Safe in a handler.
void WakeInputWait();
// Removes every file in the folder, and with removeFolder the folder. Safe in
// a handler.
void EmptyFolderNow(const char* folder, bool removeFolder);
// Removes an empty folder; a failure goes unheard.
void RemoveEmptyFolder(const CString& folder);
// Points the temporary folder (GetTempPathA) at `folder` for the rest of the
// program and for the programs it starts.
void SetTemporaryFolder(const CString& folder);
