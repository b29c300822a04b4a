#pragma once
// The Qt face of a list view control (dialogs/list_ctrl.h): a read-only
// QTreeWidget whose headings report clicks and show the dialog's sort mark.
#include <QTreeWidget>
#include <functional>

#include "dialogs/list_ctrl.h"
#include "dialogs/qt/qt_dialog.h"

QTreeWidget* MakeListViewWidget(QWidget* parent, std::function<void(int column)> onColumnClick);
// Columns, rows and sort mark as the control has them; touches only what differs.
void SyncListViewWidget(const CListCtrl& control, QTreeWidget& widget, const DialogBaseUnits& base);
