#pragma once

#include <linux/capability.h>

// Root reads and writes any file or folder whatever its mode. While an object of this class
// lives, the two capabilities that allow this (overriding access checks, and read and search
// checks) are out of the thread's effective set, so a mode of 000 or a read-only folder keeps
// root out as well. A process without them is not changed.
class TWithoutAccessOverride
{
  public:
    TWithoutAccessOverride();
    ~TWithoutAccessOverride();
    TWithoutAccessOverride(const TWithoutAccessOverride&) = delete;
    TWithoutAccessOverride& operator=(const TWithoutAccessOverride&) = delete;

  private:
    __user_cap_header_struct FHeader{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct FSaved[2]{};
    bool FDropped = false;
};
