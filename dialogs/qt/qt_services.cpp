/*
 * Puts its own three services in place of the installed ones and, at the end, restores each former
 * one only where its own is still current.
 */
#include "dialogs/qt/qt_services.h"

CQtServices::CQtServices()
    : previousBoxes_(GetMessageBoxService()), previousFiles_(GetFileDialogService()), previousHelp_(GetHelpService()) {
    SetMessageBoxService(&boxes_);
    SetFileDialogService(&files_);
    SetHelpService(&help_);
}

CQtServices::~CQtServices() {
    if (GetMessageBoxService() == &boxes_) SetMessageBoxService(previousBoxes_);
    if (GetFileDialogService() == &files_) SetFileDialogService(previousFiles_);
    if (GetHelpService() == &help_) SetHelpService(previousHelp_);
}
