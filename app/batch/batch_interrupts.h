#pragma once
// Ctrl-C, SIGTERM and hang-up. At a prompt they answer the prompt with Cancel,
// so the run ends the normal way: the output stays as it was, the temporary
// file goes and the remembered names are saved. While the conversion itself
// runs they end the program at once; the run's temporary file lives in a
// folder of our own, which the handler empties first, so nothing is left.
#include <string>

#include "ui/converter_app.h"

class CBatchInterrupts {
public:
    // Makes a private folder inside the temporary folder and points TMPDIR at
    // it for the rest of the program; installs the handlers. False when the
    // folder could not be made (the handlers are installed all the same).
    static bool Install();
    // Removes the private folder and whatever is still in it.
    static void Uninstall();

    static bool Interrupted();
    // While set, an interrupt is only noted (and wakes a waiting prompt)
    // instead of ending the program. Clearing it ends the program after all
    // when an interrupt came that no prompt took as its answer. Returns the
    // previous setting.
    static bool SetPrompting(bool prompting);
    // A prompt took the interrupt as its answer (Cancel or No).
    static void MarkHandled();
    static const std::string& PrivateTempFolder();
};

class CPromptScope {
public:
    CPromptScope() : previous_(CBatchInterrupts::SetPrompting(true)) {}
    ~CPromptScope() { CBatchInterrupts::SetPrompting(previous_); }
    CPromptScope(const CPromptScope&) = delete;
    CPromptScope& operator=(const CPromptScope&) = delete;

private:
    bool previous_;
};
