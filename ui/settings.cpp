// The main window's file histories, remembered folders and first-use check,
// all in the program's section of the profile.
#include <vector>

#include "dialogs/help.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/stringtable.h"
#include "ui/converter_dlg.h"
#include "ui/program_identity.h"
#include "ui/resources.h"
#include "ui/settings.h"

CString ReadSetting(const char* entry, const CString& defaultValue) {
    return GetProfileString(kProfileSection, entry, defaultValue);
}

// Each setting is saved at the moment it changes; a failure is shown.
void WriteSetting(const char* entry, const CString& value) {
    if (!WriteProfileString(kProfileSection, entry, value)) ReportProfileError(GetLastProfileError());
}

namespace {

// What "Version" reads as when no version of the program has run yet.
const CString kNoVersion = "1.02\xDF";

CString HistoryEntry(const CString& prefix, int index) {
    return FormatMessageText("%1!s!%2!d!", {prefix, static_cast<long long>(index)});
}

// The folder QuickBooks registered itself in, as a Windows path with its
// trailing backslash; empty when the registry names none.
CString RegisteredFolder() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ".qbw\\shell\\open\\command", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    unsigned char buffer[256] = {};
    unsigned size = sizeof buffer;
    unsigned type = 0;
    const LONG status = RegQueryValueExA(key, nullptr, nullptr, &type, buffer, &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return {};
    CString command(reinterpret_cast<const char*>(buffer));
    // A program path with blanks is registered in quotes: the quote is not
    // part of the folder.
    if (!command.IsEmpty() && command[0] == '"') command = command.Mid(1);
    const int backslash = command.ReverseFind('\\');
    return backslash >= 0 ? command.Left(backslash + 1) : CString();
}

// A Windows folder as a folder here, with a trailing '/'; empty when the
// Wine prefix cannot map it.
CString MappedFolder(const CString& windowsFolder) {
    CString folder = MapWindowsPath(windowsFolder);
    if (folder.IsEmpty()) return {};
    if (folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

void CConverterDlg::AddToHistory(CProfileEditor& profile, const CString& prefix, const CString& value) {
    std::vector<CString> entries;
    for (int i = 0; i < HistorySize; ++i) {
        entries.push_back(profile.Get(kProfileSection, HistoryEntry(prefix, i), ""));
        if (entries.back() == value) return;   // already there: the order stays
    }
    entries.insert(entries.begin(), value);
    entries.pop_back();
    for (int i = 0; i < HistorySize; ++i)
        profile.Set(kProfileSection, HistoryEntry(prefix, i), entries[static_cast<size_t>(i)]);
}

void CConverterDlg::AddToHistory(const CString& prefix, const CString& value) {
    CString reason;
    if (!EditProfile([&](CProfileEditor& profile) { AddToHistory(profile, prefix, value); }, reason))
        ReportProfileError(reason);
}

void CConverterDlg::FillHistoryCombo(CComboBox& combo, const CString& prefix) {
    CStringArray paths;
    for (int i = 0; i < HistorySize; ++i) {
        const CString path = GetProfileString(kProfileSection, HistoryEntry(prefix, i), "");
        if (!path.IsEmpty()) paths.Add(path);   // an empty slot does not end the list
    }
    combo.SetItems(paths);
}

void CConverterDlg::LoadHistories() {
    FillHistoryCombo(Item<CComboBox>(IDC_CV_INPUT_FILE), "QIFFile");
    FillHistoryCombo(Item<CComboBox>(IDC_CV_OUTPUT_FILE), "IIFFile");
    FillHistoryCombo(Item<CComboBox>(IDC_CV_EXPORT_FILE), "COAFile");
}

void CConverterDlg::SaveHistories() {
    UpdateData(true);
    // The three histories in one save.
    CString reason;
    const bool saved = EditProfile(
        [&](CProfileEditor& profile) {
            AddToHistory(profile, "IIFFile", OutputFile);
            AddToHistory(profile, "QIFFile", InputFile);
            AddToHistory(profile, "COAFile", ExportFile);
        },
        reason);
    if (!saved) ReportProfileError(reason);
    LoadHistories();
}

void CConverterDlg::CheckFirstUse() {
    const CString firstUse = ReadSetting("FirstUse", "True");
    const CString version = ReadSetting("Version", kNoVersion);
    const CString current = LoadStringResource(IDS_VERSION);
    if (firstUse == "True") {
        WinHelp(HELP_TOPIC_GETTING_STARTED, HELP_CONTEXT);
        const CString folder = FindQuickBooksFolder();
        if (!folder.IsEmpty()) {
            AddToHistory("IIFFile", folder + "sample.iif");
            WriteSetting("IIFDefaultDir", folder.Left(folder.ReverseFind('/')));
            LoadHistories();
        }
    }
    if (current != version) WinHelp(HELP_TOPIC_GETTING_STARTED, HELP_CONTEXT);
    WriteSetting("FirstUse", "False");
    WriteSetting("Version", current);
}

CString CConverterDlg::FindQuickBooksFolder() {
    if (const CString registered = RegisteredFolder(); !registered.IsEmpty()) {
        if (CString folder = MappedFolder(registered); !folder.IsEmpty()) return folder;
    }
    const CString fallback = MapWindowsPath("C:\\Program Files\\QuickBooks");
    CFileStatus status;
    if (fallback.IsEmpty() || !CFile::GetStatus(fallback, status) || !status.isDirectory) return {};
    return fallback.back() == '/' ? fallback : CString(fallback + "/");
}
