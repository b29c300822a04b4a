// The window program: Qt draws the main window and its dialogs; everything
// else is the same code the tests and the batch converter run.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "platform/files.h"
#include "platform/leftovers.h"
#include "platform/profile.h"
#include "platform/help.h"
#include "platform/msgbox.h"
#include "platform/qt/qt_dialog.h"
#include "platform/qt/qt_services.h"
#include "ui/converter_app.h"
#include "ui/converter_dlg.h"
#include "ui/resources.h"

void RegisterProgramIcons();   // platform/qt/icons_draw.cpp

// The one application object.
CConverterApp theApp;

namespace {

int g_signalPipe[2] = {-1, -1};

// Only the write is safe in a signal handler; the rest happens in the
// event loop when the pipe becomes readable.
void OnTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

void CatchTerminationSignals() {
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void SaveAssociations() {
    if (CConverterDlg* window = theApp.MainDialog()) window->SaveAssociations();
}

// Termination: what the user taught the program is written at once; then
// every open dialog and the main window end, so the program leaves by its
// normal road (a conversion in progress ends as cancelled, its temporary
// file removed, the output untouched).
void EndOnRequest() {
    char drained[64];
    while (::read(g_signalPipe[0], drained, sizeof drained) > 0) {
    }
    SaveAssociations();
    theApp.RequestClose();
    QCoreApplication::exit(0);
}

CString HelpFileBesideTheProgram() {
    const CString program = GetModuleFileNameA();
    const int slash = program.ReverseFind('/');
    return (slash >= 0 ? program.Left(slash + 1) : CString()) + "veltrane.HLP";
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    RegisterProgramIcons();
    QApplication::setWindowIcon(IconForResource(IDR_MAINFRAME));
    CQtServices services;   // the Qt runner, message boxes, file dialogs and help
    InstallProgramStrings();
    SetAppTitle("veltrane");
    SetHelpFilePath(HelpFileBesideTheProgram());

    // What killed runs of either program left is removed first; this run's
    // temporary files live in a folder of its own.
    RemoveLeftovers(kWindowTempPrefix, GetProfilePath());
    RemoveLeftovers(kBatchTempPrefix, CString());
    const CString privateFolder = MakePrivateTempFolder(kWindowTempPrefix);
    if (!privateFolder.IsEmpty()) ::setenv("TMPDIR", privateFolder.c_str(), 1);

    CatchTerminationSignals();
    QSocketNotifier terminationNotifier(g_signalPipe[0], QSocketNotifier::Read);
    terminationNotifier.setEnabled(g_signalPipe[0] >= 0);
    QObject::connect(&terminationNotifier, &QSocketNotifier::activated, &application, [] { EndOnRequest(); });
    // The session ends (logout): the program may not get to close its window.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &application,
                     [](QSessionManager&) { SaveAssociations(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application, [] { SaveAssociations(); });

    theApp.InitInstance();
    if (!privateFolder.IsEmpty()) {
        std::error_code ignored;
        std::filesystem::remove_all(privateFolder.c_str(), ignored);
    }
    return 0;
}
