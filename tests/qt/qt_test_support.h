#pragma once
// Driving real Qt dialogs from tests (header only; link Qt6::Test).
//
// A test runs a dialog with DoModal as the program does; a ScriptedQtRunner
// answers each dialog the Qt runner shows with the next queued script, called
// inside that dialog's modal loop once it is on screen. The script acts on the
// REAL widgets through a DialogDriver (mouse clicks and keys by QTest) and
// should close the dialog; one left open is cancelled and recorded as a
// problem. A dialog opened from a script (a button that opens another dialog)
// gets the next script in the queue, inside its own nested loop.
//
//   qttest::Application();                 // once: QApplication, offscreen by default
//   qttest::ScriptedQtRunner runner;       // installs a CQtModalRunner while it lives
//   runner.Queue([&](qttest::DialogDriver& d) {
//       d.SelectRow(1011, 0);              // click the first line of list box 1011
//       d.Click(1028);                     // click button 1028
//       EXPECT_EQ(d.Geometry(1028), d.ExpectedRect(1028));
//       d.Screenshot(qttest::ScreenshotPath("edit_guesses.png"));
//       d.Click(IDOK);                     // ends the dialog
//   });
//   dialog.DoModal();
//   EXPECT_TRUE(runner.problems.empty());
//
// Message boxes and file dialogs are services of their own: tests either
// record them (CMessageBoxRecorder, CScriptedFileDialogs) or install the Qt
// ones with a shownHook.
// Screenshots go to <folder of the test program>/screenshots/, or to the
// folder named by VELTRANE_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/msgbox.h"
#include "dialogs/qt/qt_dialog.h"
#include "platform/textcodec.h"

namespace qttest {

namespace detail {
// The offscreen platform says on every window what it cannot do; that says
// nothing about the test, so it is kept out of the log.
inline QtMessageHandler& PreviousHandler() {
    static QtMessageHandler previous = nullptr;
    return previous;
}
inline void QuietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && (message.startsWith(QLatin1String("This plugin does not support")) ||
                                 message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))))
        return;
    if (PreviousHandler()) PreviousHandler()(type, context, message);
}
}  // namespace detail

// The program's QApplication for every test; created at first use.
inline QApplication& Application() {
    static int argc = 1;
    static char name[] = "veltrane-tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = [] {
        detail::PreviousHandler() = qInstallMessageHandler(detail::QuietOffscreenNotes);
        return new QApplication(argc, argv);   // lives to the end of the program
    }();
    return *app;
}

inline std::string ScreenshotPath(const std::string& name) {
    QString dir = qEnvironmentVariable("VELTRANE_SCREENSHOT_DIR");
    if (dir.isEmpty()) dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return (dir + QLatin1Char('/') + QString::fromStdString(name)).toStdString();
}

// What a list box shows: one row's text, all rows, the selected rows in order.
inline QString ListText(const QAbstractItemView& list, int row) {
    return list.model()->index(row, 0).data(Qt::DisplayRole).toString();
}
inline QStringList ListTexts(const QAbstractItemView& list) {
    QStringList out;
    for (int row = 0; row < list.model()->rowCount(); ++row) out << ListText(list, row);
    return out;
}
inline std::vector<int> SelectedRows(const QAbstractItemView& list) {
    std::vector<int> rows;
    for (const QModelIndex& index : list.selectionModel()->selectedIndexes()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

class DialogDriver {
public:
    DialogDriver(CDialog& dialog, QDialog& view) : dialog_(dialog), view_(view) {}
    CDialog& Dialog() const { return dialog_; }
    QDialog& View() const { return view_; }

    QWidget* Widget(int id) const { return QtWidgetFor(dialog_, id); }
    template <class W>
    W* As(int id) const {
        return qobject_cast<W*>(Widget(id));
    }
    // The widget of a template entry without an id, by its place in the template.
    QWidget* WidgetAt(size_t templateIndex) const { return QtWidgetAt(dialog_, templateIndex); }

    // Where the widget is, in pixels of the dialog's client area.
    QRect Geometry(int id) const {
        QWidget* w = Widget(id);
        return w ? w->geometry() : QRect();
    }
    // Where the template puts the control, converted from dialog units.
    QRect ExpectedRect(int id) const {
        const CWndControl* c = dialog_.GetDlgItem(id);
        if (!c) return {};
        const ControlTemplate& t = c->Template();
        return DialogRectToPixels(BaseUnitsOf(view_.font()), t.x, t.y, t.cx, t.cy);
    }

    // A left click in the middle of the widget; a check box is clicked on its box.
    void Click(int id) {
        QWidget* w = Widget(id);
        if (!w) return;
        QPoint at = w->rect().center();
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            QStyleOptionButton option;
            option.initFrom(box);
            at = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
        }
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
    }

    // A click on a line of a list box; Ctrl or Shift extend a selection.
    void SelectRow(int id, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        auto* list = As<QListView>(id);
        if (!list || row < 0 || row >= list->model()->rowCount()) return;
        const QModelIndex item = list->model()->index(row, 0);
        list->scrollTo(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualRect(item).center());
    }

    void DoubleClickRow(int id, int row) {
        auto* list = As<QListView>(id);
        if (!list || row < 0 || row >= list->model()->rowCount()) return;
        const QModelIndex item = list->model()->index(row, 0);
        list->scrollTo(item);
        const QPoint at = list->visualRect(item).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // Clicks into the field and types, key by key.
    void TypeText(int id, const QString& text) {
        QWidget* w = Widget(id);
        if (!w) return;
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit()) w = combo->lineEdit();
        QTest::mouseClick(w, Qt::LeftButton);
        QTest::keyClicks(w, text);
    }

    // Opens the combo's list and clicks the item.
    void PickComboItem(int id, int index) {
        auto* combo = As<QComboBox>(id);
        if (!combo || index < 0 || index >= combo->count()) return;
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        const QModelIndex item = view->model()->index(index, combo->modelColumn(), view->rootIndex());
        view->scrollTo(item);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(item).center());
    }

    // A key pressed in the widget that has the focus (or the dialog).
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != &view_) target = &view_;
        QTest::keyClick(target, key, modifiers);
    }

    // Moves the keyboard focus to the control, as Tab or a click would.
    void Focus(int id) {
        if (QWidget* w = Widget(id)) w->setFocus(Qt::TabFocusReason);
    }

    bool Screenshot(const std::string& path) { return SaveDialogScreenshot(dialog_, path); }

private:
    CDialog& dialog_;
    QDialog& view_;
};

// How many lines the label's text takes at its width (plain text).
inline int LinesNeeded(const QLabel& label) {
    QTextLayout layout(label.text(), label.font());
    QTextOption option;
    option.setWrapMode(label.wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(label.width());
        if (line.naturalTextWidth() > label.width()) return 1000;   // overhangs its rectangle
        ++lines;
    }
    layout.endLayout();
    return lines;
}

// Every visible text of the dialog fits its rectangle, and no two controls
// overlap (group boxes frame others and are left out).
inline void ExpectLayoutFits(DialogDriver& d) {
    const auto& controls = d.Dialog().Template().controls;
    std::vector<QWidget*> placed;
    for (size_t i = 0; i < controls.size(); ++i) {
        const ControlTemplate& t = controls[i];
        QWidget* w = d.WidgetAt(i);
        ASSERT_NE(w, nullptr) << i;
        const QString what = QString::fromUtf8(DisplayTextUtf8(t.text)) + QStringLiteral(" #%1").arg(i);
        if (auto* label = qobject_cast<QLabel*>(w); label && t.kind == ControlKind::Static) {
            const int room = std::max(1, label->height() / label->fontMetrics().height());
            EXPECT_LE(LinesNeeded(*label), room) << what.toStdString();
        }
        if (auto* button = qobject_cast<QPushButton*>(w); button && !button->text().isEmpty()) {
            const QString plain = QString::fromUtf8(StripMnemonics(button->text().toStdString()));
            EXPECT_LE(button->fontMetrics().horizontalAdvance(plain) + 8, button->width()) << what.toStdString();
        }
        if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            QStyleOptionButton option;
            option.initFrom(radio);
            const int indicator = radio->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &option, radio) +
                                  radio->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &option, radio);
            const QString plain = QString::fromUtf8(StripMnemonics(radio->text().toStdString()));
            EXPECT_LE(indicator + radio->fontMetrics().horizontalAdvance(plain), radio->width()) << what.toStdString();
        }
        if (auto* group = qobject_cast<QGroupBox*>(w)) {
            EXPECT_LE(group->fontMetrics().horizontalAdvance(group->title()) + 16, group->width()) << what.toStdString();
            continue;
        }
        for (QWidget* other : placed)
            EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                << what.toStdString() << " overlaps " << other->objectName().toStdString();
        placed.push_back(w);
    }
}

class ScriptedQtRunner {
public:
    using Script = std::function<void(DialogDriver&)>;

    ScriptedQtRunner() {
        Application();
        runner_.SetShownHook([this](CDialog& dialog, QDialog& view) { Answer(dialog, view); });
    }
    void Queue(Script script) { scripts_.push_back(std::move(script)); }

    std::vector<unsigned> opened;       // resource ids, in the order shown
    std::vector<std::string> problems;  // dialogs without a script or left open

private:
    void Answer(CDialog& dialog, QDialog& view) {
        opened.push_back(dialog.Template().resourceId);
        const std::string name = "dialog " + std::to_string(dialog.Template().resourceId);
        if (scripts_.empty()) {
            problems.push_back(name + ": no script");
            dialog.EndDialog(IDCANCEL);
            return;
        }
        Script script = std::move(scripts_.front());
        scripts_.pop_front();
        // Offscreen windows are not activated by a window manager; keys and
        // focus need an active window.
        QApplication::setActiveWindow(&view);
        DialogDriver driver(dialog, view);
        script(driver);
        if (!dialog.HasEnded()) {
            problems.push_back(name + ": left open by its script");
            dialog.EndDialog(IDCANCEL);
        }
    }

    CQtModalRunner runner_;
    std::deque<Script> scripts_;
};

}  // namespace qttest
