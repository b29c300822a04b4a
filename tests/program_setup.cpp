// Linked into every test program: it starts as the programs do, with
// Veltrane's identity handed to the platform and the selection dialog as the
// way runs ask for names, before anything runs.
#include "ui/name_chooser.h"
#include "ui/program_identity.h"

namespace {

const bool kInstalled = (InstallProgramIdentity(), InstallNameChooser(), true);

}  // namespace
