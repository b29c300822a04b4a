#include "platform/program_identity.h"

namespace {

// Reached before main by the tests' own set-up, so not a plain global.
ProgramIdentity& Identity() {
    static ProgramIdentity identity;
    return identity;
}

}  // namespace

void SetProgramIdentity(const ProgramIdentity& identity) { Identity() = identity; }

const ProgramIdentity& GetProgramIdentity() { return Identity(); }
