/*
 * Runs the Qt file dialog for a Windows-style open or save request and returns the chosen path as
 * file name bytes. The request's filter text is first turned into Qt name filters, then mode,
 * folder and file name are set, and the call blocks in the dialog's own event loop. The caller's
 * path is written only after a file has been accepted.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include "dialogs/qt/qt_services.h"
#include "dialogs/qt/qt_text.h"
#include "platform/files.h"

QStringList QtNameFilters(const CString& windowsFilter) {
    // Pairs of description and patterns, separated by "|"; an empty
    // description (the closing "||") ends the list.
    const QStringList parts = QtDisplayText(windowsFilter).split(QLatin1Char('|'));
    QStringList filters;
    // "Images|*.bmp;*.ico||" splits into four parts: the first pair gives "Images (*.bmp *.ico)",
    // and the empty third part stops the loop. A last description without a pattern part is
    // dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        if (description.isEmpty()) break;
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!p.trimmed().isEmpty()) patterns << p.trimmed();
        if (patterns.isEmpty()) patterns << QStringLiteral("*");
        // Only an exact match counts as already listed: "Images (*.bmp;*.ico)" does not end in
        // "(*.bmp *.ico)", so it gets a second pair of parentheses.
        const QString joined = patterns.join(QLatin1Char(' '));
        // Qt reads the patterns from the last parentheses of the text.
        if (description.endsWith(QLatin1Char('(') + joined + QLatin1Char(')')))
            filters << description;
        else
            filters << description + QStringLiteral(" (") + joined + QLatin1Char(')');
    }
    return filters;
}

bool CQtFileDialogService::Run(const FileDialogRequest& request, CString& chosenPath) {
    if (!qApp) return false;
    QFileDialog dialog(QtActiveDialogWidget());
    // Window modality needs a parent to block; without one the dialog blocks the whole
    // application.
    dialog.setWindowModality(dialog.parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    dialog.setOption(QFileDialog::DontUseNativeDialog);   // the same dialog on every desktop
    dialog.setWindowTitle(request.open ? QStringLiteral("Open") : QStringLiteral("Save As"));
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(request.open && (request.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                                           : QFileDialog::AnyFile);
    // Qt asks before overwriting by default, so a request without the prompt flag has to turn that
    // off.
    if (!request.open && !(request.flags & OFN_OVERWRITEPROMPT)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = QtNameFilters(request.filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(QtDisplayText(request.defaultExtension));
    const CString folder = request.startFolder.empty() ? GetCurrentDirectoryA() : request.startFolder;
    // Paths are decoded as file names, not as display text, matching the encodeName below.
    dialog.setDirectory(QFile::decodeName(QByteArray(folder.data(), static_cast<qsizetype>(folder.size()))));
    if (!request.fileName.empty())
        dialog.selectFile(QFile::decodeName(QByteArray(request.fileName.data(), static_cast<qsizetype>(request.fileName.size()))));
    if (shownHook) {
        auto hook = shownHook;
        // The zero timer fires once exec runs the event loop; with the dialog as context, it
        // cannot fire after the dialog is gone.
        QTimer::singleShot(0, &dialog, [&dialog, hook] { hook(dialog); });
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return false;
    const QByteArray path = QFile::encodeName(QDir::cleanPath(chosen.front()));
    chosenPath = CString(std::string_view(path.constData(), static_cast<size_t>(path.size())));
    return true;
}
