#pragma once

#include <cstddef>

// Asks the system to back the whole 2 MiB blocks inside [data, data + size) with large pages.
// A fresh buffer of tens of megabytes otherwise costs one page fault per 4 KiB when it is first
// written, and on a virtual machine those faults can cost more than the work done in the buffer.
// Call it on reserved, not yet written memory. A hint only: contents and size stay as they are,
// and nothing happens where large pages are not available.
void PreferLargePages(void* data, std::size_t size);
