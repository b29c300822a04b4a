#include "app/batch/batch_interrupts.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/leftovers.h"

namespace {

// Everything the handler touches is fixed before it is installed.
char g_folder[4096] = {};
volatile sig_atomic_t g_prompting = 0;
volatile sig_atomic_t g_interrupted = 0;
volatile sig_atomic_t g_signal = 0;
volatile sig_atomic_t g_handled = 0;
std::string g_folderName;

// Empties our folder and ends the program by the signal, as its default
// action would have.
void EndBySignal(int sig) {
    EmptyFolderNow(g_folder, true);
    EndByInterrupt(sig);
}

void OnSignal(int sig) {
    int savedErrno = errno;
    g_interrupted = 1;
    g_signal = sig;
    if (g_prompting) {
        WakeInputWait();
        errno = savedErrno;
        return;
    }
    EndBySignal(sig);
    errno = savedErrno;
}

}  // namespace

bool CBatchInterrupts::Install() {
    bool made = false;
    // Named with our process id, so a later start can remove it if we are killed.
    const std::string folder = MakePrivateTempFolder(kBatchTempPrefix);
    if (!folder.empty() && folder.size() < sizeof g_folder) {
        std::memcpy(g_folder, folder.c_str(), folder.size() + 1);
        g_folderName = folder;
        SetTemporaryFolder(folder);
        made = true;
    } else if (!folder.empty()) {
        RemoveEmptyFolder(folder);
    }
    InstallInterruptHandler(OnSignal);
    return made;
}

void CBatchInterrupts::Uninstall() {
    RemoveInterruptHandler();
    EmptyFolderNow(g_folder, true);
    g_folder[0] = 0;
    g_folderName.clear();
}

bool CBatchInterrupts::Interrupted() { return g_interrupted != 0; }

bool CBatchInterrupts::SetPrompting(bool prompting) {
    bool previous = g_prompting != 0;
    g_prompting = prompting ? 1 : 0;
    // An interrupt that came while a prompt was open but that no prompt
    // answered (it came as the last answer was given) still ends the run.
    if (previous && !prompting && g_interrupted && !g_handled) EndBySignal(g_signal);
    return previous;
}

void CBatchInterrupts::MarkHandled() { g_handled = 1; }

const std::string& CBatchInterrupts::PrivateTempFolder() { return g_folderName; }
