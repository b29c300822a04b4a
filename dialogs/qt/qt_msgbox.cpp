/*
 * Shows a modal Qt box for a Windows-style request and answers with the matching Windows button
 * id. While the box runs, a filter on the whole application turns F1 inside it into a help call
 * that carries the request's context. The filter lives on the stack beside the box, so its hold on
 * the application ends with the call.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include "dialogs/qt/qt_services.h"
#include "dialogs/qt/qt_text.h"

namespace {

constexpr unsigned kButtonsMask = 0x0F;
constexpr unsigned kIconMask = 0xF0;
constexpr unsigned kIconHand = 0x10;

// F1 anywhere in the box, whichever button has the focus.
class HelpKeyFilter : public QObject {
public:
    HelpKeyFilter(QWidget* box, unsigned context) : box_(box), context_(context) { qApp->installEventFilter(this); }
    ~HelpKeyFilter() override { qApp->removeEventFilter(this); }
    HelpKeyFilter(const HelpKeyFilter&) = delete;
    HelpKeyFilter& operator=(const HelpKeyFilter&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out before the comparison, so it does not spoil a match; F1
        // with Shift, Ctrl or Alt passes on untouched.
        if (key->key() != Qt::Key_F1 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        // The filter sees the key presses of the whole application, so those of other windows must
        // pass through.
        if (static_cast<QWidget*>(watched)->window() != box_) return false;
        ShowMessageBoxHelp(context_);
        return true;
    }

private:
    QWidget* box_;
    unsigned context_;
};

}  // namespace

void ShowMessageBoxHelp(unsigned helpContext) {
    CDialog* main = GetMainWindow();
    if (helpContext == 0) {
        if (main)
            main->WinHelp(0, HELP_CONTENTS);
        else
            ::WinHelp(0, HELP_CONTENTS);
    } else if (main) {
        main->WinHelp(HID_BASE_PROMPT + helpContext, HELP_CONTEXT);
    } else {
        ::WinHelp(helpContext, HELP_CONTEXT);
    }
}

int CQtMessageBoxService::Show(const MessageBoxRequest& request) {
    const bool yesNo = (request.style & kButtonsMask) == MB_YESNO;
    // No widget can exist without a QApplication, so the request is answered unseen: No for a
    // question, OK otherwise.
    if (!qApp) return yesNo ? IDNO : IDOK;
    QMessageBox box(QtActiveDialogWidget());
    box.setWindowModality(box.parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    box.setWindowTitle(QtDisplayText(GetAppTitle()));
    box.setTextFormat(Qt::PlainText);   // file names and payees are text, never markup
    box.setText(QtDisplayText(request.text));
    switch (request.style & kIconMask) {
    case kIconHand: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    if (yesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);   // closing the box is the cautious answer
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    // Declared after the box, so it is destroyed first and never compares against a box that is
    // gone.
    HelpKeyFilter help(&box, request.helpContext);
    if (shownHook) {
        auto hook = shownHook;
        // The zero timer fires only once exec runs its event loop; with the box as context it is
        // dropped if the box goes first.
        QTimer::singleShot(0, &box, [&box, hook] { hook(box); });
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // A null clicked button, or anything but Yes, counts as No.
    if (yesNo) return clicked == box.button(QMessageBox::Yes) ? IDYES : IDNO;
    return IDOK;
}
