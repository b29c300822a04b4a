#pragma once
// The Qt face of the dialog framework (dialogs/dialog.h): the modal runner
// builds a real QDialog from a dialog's template, mirrors every change made
// from code into the widgets and turns what the user does into the CDialog
// User* calls, so the dialog's own code never sees Qt.
#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QRect>
#include <functional>

#include "dialogs/dialog.h"

// Icons by resource number; the program registers its pictures at start.
void RegisterIcon(unsigned id, const QIcon& icon);
QIcon IconForResource(unsigned id);

// Dialog units as Windows computes them from the dialog font: x units are a
// quarter of the average character width, y units an eighth of its height.
struct DialogBaseUnits {
    int x = 0, y = 0;
};
DialogBaseUnits BaseUnitsOf(const QFont& font);
// Rounds like MulDiv, as MapDialogRect does.
int DialogUnitsToPixels(int units, int base, int divisor);
QRect DialogRectToPixels(const DialogBaseUnits& base, int x, int y, int cx, int cy);
// The font a template asks for, or the installed face that stands in for it.
QFont DialogFontFor(const DialogTemplate& tpl);

class CQtModalRunner : public IModalRunner {
public:
    // Installs itself as the modal runner; the previous one returns when it goes.
    CQtModalRunner();
    ~CQtModalRunner() override;
    CQtModalRunner(const CQtModalRunner&) = delete;
    CQtModalRunner& operator=(const CQtModalRunner&) = delete;

    void RunModal(CDialog& dialog) override;

    // Called inside each dialog's modal loop once it is on screen; tests
    // and screenshots act from here.
    using ShownHook = std::function<void(CDialog&, QDialog&)>;
    void SetShownHook(ShownHook hook) { hook_ = std::move(hook); }

private:
    IModalRunner* previous_;
    ShownHook hook_;
};

// The QDialog that shows a dialog now, or nullptr.
QDialog* QtDialogFor(const CDialog& dialog);
// The widget that mirrors the control with this id, or nullptr. For a combo
// box it is the QComboBox, for a check box the QCheckBox.
QWidget* QtWidgetFor(const CDialog& dialog, int id);
// The widget for a control without an id, by its place in the template.
QWidget* QtWidgetAt(const CDialog& dialog, size_t templateIndex);
// The innermost dialog on screen (parent for message boxes and file dialogs).
QWidget* QtActiveDialogWidget();
// Writes a PNG of the dialog as it is on screen now; false when it is not
// shown by the Qt runner or the file cannot be written.
bool SaveDialogScreenshot(CDialog& dialog, const CString& pngPath);
