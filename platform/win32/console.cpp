#include "platform/console.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os.h"
#include "platform/win32/wide.h"

namespace {

// Ctrl-C as the handler's number, as SIGINT is on Linux.
constexpr int kInterrupt = 2;
// The exit status of a program that Ctrl-C ended (STATUS_CONTROL_C_EXIT).
constexpr UINT kEndedByCtrlC = 0xC000013A;

InterruptHandler g_handler = nullptr;
HANDLE g_wake = nullptr;
volatile LONG g_ending = 0;

HANDLE Wake() {
    if (g_wake == nullptr) g_wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return g_wake;
}

bool IsConsole(HANDLE h) {
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// Runs on a thread of its own that the system starts for the event. What
// the handler does not end itself ends as Ctrl-C ends a console program.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (g_handler == nullptr) return FALSE;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        g_handler(kInterrupt);
        return TRUE;   // the handler noted it; a prompt takes it as its answer
    default:
        return FALSE;
    }
}

// UTF-8 in, what a console shows out; a byte that is no UTF-8 shows as itself.
std::wstring ConsoleText(std::string_view text) { return Wide(CString(text)); }

}  // namespace

bool IsTerminal(int fd) { return IsConsole(static_cast<HANDLE>(HandleOf(fd))); }

long ReadInput(int fd, char* buffer, size_t size) {
    HANDLE in = static_cast<HANDLE>(HandleOf(fd));
    if (in == nullptr) return 0;
    if (IsConsole(in)) {
        // Typed text comes as UTF-16 and goes on as UTF-8. Ctrl-C while it
        // waits ends the wait with nothing read.
        HANDLE waits[2] = {in, Wake()};
        for (;;) {
            const DWORD which = WaitForMultipleObjects(waits[1] ? 2 : 1, waits, FALSE, INFINITE);
            if (which == WAIT_OBJECT_0 + 1) return -1;
            if (which != WAIT_OBJECT_0) return 0;
            // Key-up and mouse events wake the wait too: only a whole line is read.
            INPUT_RECORD record[16];
            DWORD events = 0;
            bool keyDown = false;
            if (PeekConsoleInputW(in, record, 16, &events)) {
                for (DWORD i = 0; i < events; ++i)
                    keyDown = keyDown || (record[i].EventType == KEY_EVENT && record[i].Event.KeyEvent.bKeyDown);
                if (!keyDown) {
                    FlushConsoleInputBuffer(in);
                    continue;
                }
            }
            wchar_t typed[1024];
            const DWORD room = static_cast<DWORD>(std::min<size_t>(size / 3, 1024));
            DWORD got = 0;
            if (!ReadConsoleW(in, typed, room, &got, nullptr)) return GetLastError() == ERROR_OPERATION_ABORTED ? -1 : 0;
            if (got == 0) return -1;   // Ctrl-C: the handler has noted it
            const CString utf8 = Utf8(typed, got);
            // Ctrl-Z at the start of a line ends the input, as Ctrl-D does on Linux.
            if (utf8.size() >= 1 && utf8[0] == '\x1A') return 0;
            std::memcpy(buffer, utf8.data(), utf8.size());
            return static_cast<long>(utf8.size());
        }
    }
    // A pipe or a file: the bytes as they come.
    const int got = ::_read(fd, buffer, static_cast<unsigned>(size));
    if (got < 0 && errno == EINTR) return -1;
    return got < 0 ? 0 : got;
}

void WriteText(std::FILE* stream, std::string_view text) {
    HANDLE out = static_cast<HANDLE>(HandleOf(::_fileno(stream)));
    if (IsConsole(out)) {
        std::fflush(stream);
        const std::wstring wide = ConsoleText(text);
        DWORD written = 0;
        WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void InstallInterruptHandler(InterruptHandler handler) {
    Wake();
    g_handler = handler;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    // Lines typed at a prompt: Enter ends one; Ctrl-C reaches the handler.
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (IsConsole(in) && GetConsoleMode(in, &mode))
        SetConsoleMode(in, mode | ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
    // Colours and "erase to the end of the line" in the progress line.
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (IsConsole(err) && GetConsoleMode(err, &mode)) SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

void RemoveInterruptHandler() {
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    g_handler = nullptr;
}

void EndByInterrupt(int) {
    // Once: the handler's thread and the main thread may both come here.
    if (InterlockedExchange(&g_ending, 1) != 0) return;
    ExitProcess(kEndedByCtrlC);
}

void WakeInputWait() {
    if (g_wake != nullptr) SetEvent(g_wake);
    // A ReadConsoleW that waits is ended too.
    CancelIoEx(GetStdHandle(STD_INPUT_HANDLE), nullptr);
}

void EmptyFolderNow(const char* folder, bool removeFolder) {
    if (folder == nullptr || folder[0] == 0) return;
    const CString path(folder);
    for (const std::string& name : NamesInFolder(path)) {
        if (name == "." || name == "..") continue;
        RemoveFile(path + "\\" + name);
    }
    if (removeFolder) RemoveDirectoryW(Wide(path).c_str());
}

void RemoveEmptyFolder(const CString& folder) { RemoveDirectoryW(Wide(folder).c_str()); }

void SetTemporaryFolder(const CString& folder) {
    // GetTempPathW looks at TMP first, then TEMP.
    SetEnvironmentVariableW(L"TMP", Wide(folder).c_str());
    SetEnvironmentVariableW(L"TEMP", Wide(folder).c_str());
}
