#include "ui/program_identity.h"

#include "veltrane_version.h"

const ProgramIdentity& VeltraneIdentity() {
    // Named after the window program; the batch converter shares its file.
    static const ProgramIdentity identity{"veltrane.INI", "VELTRANE_CONFIG_DIR", kProfileSection,
                                          VELTRANE_DATA_FROM_BINARY, "ZEB", "Veltrane"};
    return identity;
}

void InstallProgramIdentity() { SetProgramIdentity(VeltraneIdentity()); }
