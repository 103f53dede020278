// Writing a whole buffer to a descriptor, however the system splits it up.
#pragma once

#include <cstddef>

// Writes every byte, again after an interruption. False when a write fails or takes nothing
// (a full disk, a file size limit, a terminal gone); errno says why, ENOSPC for a write that took
// nothing. Only write(2) is called, so a signal handler may use it.
bool WriteAll(int fd, const void* bytes, size_t count);
