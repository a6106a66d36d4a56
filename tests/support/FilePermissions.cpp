/*
 * Saves the thread's capability sets, drops both access overrides from the effective set, and puts
 * the saved sets back on destruction.
 */
#include "support/FilePermissions.h"

#include <sys/syscall.h>
#include <unistd.h>

TWithoutAccessOverride::TWithoutAccessOverride()
{
    if (::syscall(SYS_capget, &FHeader, FSaved) != 0) return;
    __user_cap_data_struct reduced[2] = {FSaved[0], FSaved[1]};
    reduced[0].effective &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH));
    // FDropped stays false when capget or capset fails, so the destructor then leaves the
    // capabilities alone.
    FDropped = ::syscall(SYS_capset, &FHeader, reduced) == 0;
}

TWithoutAccessOverride::~TWithoutAccessOverride()
{
    if (FDropped) ::syscall(SYS_capset, &FHeader, FSaved);
}
