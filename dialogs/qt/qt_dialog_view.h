#pragma once
// The view of one running dialog: the window (qt_dialog.cpp) and the widgets
// that mirror its controls (qt_controls.cpp). Private to dialogs/qt.
#include <QDialog>
#include <QPointer>
#include <unordered_map>
#include <vector>

#include "dialogs/qt/qt_dialog.h"

class QAbstractItemView;
class QComboBox;
class QHelpEvent;
class QLineEdit;
class QListView;
class QMenu;
class QMenuBar;

// A read-only field whose text is wider than the field shows it whole as its tooltip.
void UpdateOverflowTooltip(QLineEdit& edit);
// Shows the item under the mouse whole when the list cannot: longer than
// the list is wide, or scrolled out at the left. True when it was such an item.
bool ShowOverflowingItem(QAbstractItemView& view, const QHelpEvent& help);

// Counts nesting: of mirroring (which blocks user notifications) and of user actions.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

class CQtDialogView : public QDialog, public IControlObserver {
public:
    CQtDialogView(CDialog& dialog, QWidget* parent);
    ~CQtDialogView() override;

    CDialog& Dialog() const { return dlg_; }
    // Both bring pending item changes on screen first.
    QWidget* WidgetFor(int id);
    QWidget* WidgetAt(size_t index);
    bool EndedByDialog() const { return ended_; }
    void FocusInitialControl();

    // IControlObserver
    void ControlChanged(CWndControl& control) override;
    void DialogEnded(int result) override;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        CWndControl* control = nullptr;
        QWidget* widget = nullptr;      // what mirrors the control
        QRect placed;                   // where the template puts it, in pixels
        std::vector<CString> items;     // the items a combo box shows, as bytes (a list box's model knows its own)
        bool itemsPending = false;      // the control's items changed; not yet shown
    };

    // Runs a user action unless we are mirroring, then brings every widget
    // back in line with the controls.
    template <class F>
    void UserAction(F&& action);

    void Build();
    QMenuBar* BuildMenuBar();
    void BuildSystemMenu();
    void ShowSystemMenu(const QPoint& globalPos);
    QWidget* MakeWidget(Entry& entry, const QRect& rect);
    void SyncAll();
    void FlushPending();
    bool ItemsPending(const Entry& entry);
    void Sync(Entry& entry);
    void SyncListBox(Entry& entry, CListBox& list, QListView& widget);
    void SyncComboBox(Entry& entry, CComboBox& combo, QComboBox& widget);
    Entry* EntryFor(const CWndControl& control);
    Entry* EntryOwning(QWidget* widget);
    void OnFocusChanged(QWidget* now);
    void OnListSelection(Entry& entry);
    // A dialog with a sizing border: its first size, and the controls
    // following its client area as the user resizes it.
    void SizeFromDialog();
    void FollowClientSize();

    CDialog& dlg_;
    IControlObserver* previousObserver_;
    DialogBaseUnits base_;
    QWidget* client_ = nullptr;
    QSize templateClient_;   // the client area as the template gives it
    bool resizable_ = false;
    QMenu* systemMenu_ = nullptr;
    std::vector<Entry> entries_;
    std::unordered_map<const CWndControl*, size_t> byControl_;
    int mirroring_ = 0;   // > 0 while widgets are set from the controls
    int actionDepth_ = 0;   // > 0 while a user action runs the dialog's handlers
    bool flushPosted_ = false;
    bool built_ = false;
    bool ended_ = false;
};

template <class F>
void CQtDialogView::UserAction(F&& action) {
    if (mirroring_ || ended_) return;
    QPointer<CQtDialogView> self(this);
    FlushPending();
    {
        DepthGuard inAction(actionDepth_);
        action();
    }
    // Handlers change other controls; a nested dialog may have run meanwhile.
    if (self && !ended_) SyncAll();
}
