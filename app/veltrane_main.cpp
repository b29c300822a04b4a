// The window program: Qt draws the main window and its dialogs; everything
// else is the same code the tests and the batch converter run.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/window/icons_draw.h"
#include "app/window/window_options.h"
#include "dialogs/help.h"
#include "dialogs/msgbox.h"
#include "dialogs/qt/qt_dialog.h"
#include "dialogs/qt/qt_services.h"
#include "platform/files.h"
#include "platform/leftovers.h"
#include "platform/profile.h"
#include "ui/converter_app.h"
#include "ui/converter_dlg.h"
#include "ui/name_chooser.h"
#include "ui/program_identity.h"
#include "ui/resources.h"
#include "veltrane_version.h"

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

// While Qt opens the display, what it says is held back: when it cannot
// open one, Qt ends the program through a fatal message, and the user gets
// our one sentence instead of Qt's notes and an abort.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};
std::vector<HeldMessage> g_heldMessages;
QtMessageHandler g_qtHandler = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        const std::string sentence = NoDisplaySentence();
        std::fwrite(sentence.data(), 1, sentence.size(), stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    g_heldMessages.push_back({type, context.category ? context.category : "", text});
}

void ReleaseHeldMessages() {
    qInstallMessageHandler(g_qtHandler);
    for (const HeldMessage& m : g_heldMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
        qt_message_output(m.type, context, m.text);
    }
    g_heldMessages.clear();
}

int UsageError(const std::string& error) {
    std::fprintf(stderr, "veltrane: %s\nTry 'veltrane --help'.\n", error.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    InstallProgramIdentity();   // first: --help names the profile's folder
    // --help and --version need no display.
    switch (EarlyWindowOutcome(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc))) {
    case WindowOutcome::Help: std::fputs(WindowUsageText().c_str(), stdout); return 0;
    case WindowOutcome::Version: std::printf("veltrane %s\n", VELTRANE_VERSION); return 0;
    default: break;
    }
    if (!NamesGraphicalSession(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"))) {
        std::fputs(NoDisplaySentence().c_str(), stderr);
        return 1;
    }
    QApplication::setApplicationName(QStringLiteral("veltrane"));
    QApplication::setApplicationVersion(QStringLiteral(VELTRANE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.veltrane"));
    g_qtHandler = qInstallMessageHandler(HoldMessage);
    QApplication application(argc, argv);
    ReleaseHeldMessages();

    // What Qt left of the command line.
    WindowOptions options;
    std::string error;
    if (ParseWindowArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), options, error) ==
        WindowOutcome::UsageError)
        return UsageError(error);
    if (!options.inputFile.IsEmpty()) {
        // Browsing changes the current folder: the file is kept by its full path.
        std::error_code ignored;
        const std::filesystem::path full = std::filesystem::absolute(options.inputFile.c_str(), ignored);
        if (!full.empty()) options.inputFile = full.string();
        theApp.SetInputFile(options.inputFile);
    }

    RegisterProgramIcons();
    QApplication::setWindowIcon(IconForResource(IDR_MAINFRAME));
    CQtServices services;   // the Qt runner, message boxes, file dialogs and help
    InstallProgramStrings();
    InstallNameChooser();
    SetAppTitle("veltrane");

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
