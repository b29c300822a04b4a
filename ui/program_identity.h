#pragma once
// Veltrane's identity, which the executables hand to the platform at start.
#include "platform/program_identity.h"

// The program's own section of the profile.
inline constexpr const char* kProfileSection = "Pelorin";

const ProgramIdentity& VeltraneIdentity();
// Makes it the identity in use.
void InstallProgramIdentity();
