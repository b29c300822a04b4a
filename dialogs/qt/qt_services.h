#pragma once
// The Qt implementations of the platform's services: message boxes, file
// dialogs and the help window. CQtServices installs all of them (and the Qt
// modal runner) for as long as it lives.
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTextBrowser>
#include <functional>
#include <memory>

#include "dialogs/filedialog.h"
#include "dialogs/help.h"
#include "dialogs/msgbox.h"
#include "dialogs/qt/qt_dialog.h"

// What F1 in a message box asks for: the box's context through the main
// window's help (which strips the prompt offset), or the platform's own
// help when there is no main window. A box without a context opens the contents.
enum : unsigned { HID_BASE_PROMPT = 0x30000 };
void ShowMessageBoxHelp(unsigned helpContext);

class CQtMessageBoxService : public IMessageBoxService {
public:
    int Show(const MessageBoxRequest& request) override;
    // Called once the box is on screen, inside its modal loop (for tests).
    std::function<void(QMessageBox&)> shownHook;
};

// "QuickBooks Files (*.iif)|*.iif||" as Qt name filters.
QStringList QtNameFilters(const CString& windowsFilter);

class CQtFileDialogService : public IFileDialogService {
public:
    bool Run(const FileDialogRequest& request, CString& chosenPath) override;
    // Called once the dialog is on screen, inside its modal loop (for tests).
    std::function<void(QFileDialog&)> shownHook;
};

// One help window, reused; it shows one topic at a time and follows the
// links between topics.
class CQtHelpService : public IHelpService {
public:
    CQtHelpService();
    ~CQtHelpService() override;
    CQtHelpService(const CQtHelpService&) = delete;
    CQtHelpService& operator=(const CQtHelpService&) = delete;
    bool Show(const HelpRequest& request) override;

    QWidget* Window() const { return window_; }      // nullptr until first shown
    QTextBrowser* Browser() const { return browser_; }
    const CString& CurrentSection() const { return section_; }
    // Follows a link as a click on it would; false when it leads nowhere.
    bool FollowLink(const QUrl& url);
    bool Back();

private:
    bool ShowSection(const CString& section, bool remember);
    void EnsureWindow();

    QPointer<QWidget> window_;
    QTextBrowser* browser_ = nullptr;
    CString file_;
    CString section_;
    std::vector<CString> history_;
};

class CQtServices {
public:
    CQtServices();
    ~CQtServices();
    CQtServices(const CQtServices&) = delete;
    CQtServices& operator=(const CQtServices&) = delete;
    CQtMessageBoxService& MessageBoxes() { return boxes_; }
    CQtHelpService& Help() { return help_; }

private:
    CQtModalRunner runner_;
    CQtMessageBoxService boxes_;
    CQtFileDialogService files_;
    CQtHelpService help_;
    IMessageBoxService* previousBoxes_;
    IFileDialogService* previousFiles_;
    IHelpService* previousHelp_;
};
