/*
 * Keeps a borrowed pointer to the one installed table, which must outlive every lookup; until a
 * table is installed, each lookup gives an empty string.
 */
#include "platform/stringtable.h"

namespace {
const StringTable* g_table = nullptr;
}

void InstallStringTable(const StringTable* table) { g_table = table; }

CString LoadStringResource(unsigned id) {
    if (!g_table) return CString();
    auto it = g_table->find(id);
    return it == g_table->end() ? CString() : it->second;
}

CString FormatStringResource(unsigned id, std::initializer_list<FormatArg> args) {
    return FormatMessageText(LoadStringResource(id), args);
}
