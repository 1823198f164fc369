// A module file is mapped by the loader as its headers say; a file cut short maps pages past its
// end, and touching them kills the process with SIGBUS. Check before loading.
#pragma once

#include <string>

namespace ifbroker {

// True when `path` is a whole 64-bit ELF shared object of this machine: its program and section
// header tables and every segment's file bytes lie inside the file. Otherwise `why` says what.
bool WholeSharedObject(const std::string& path, std::string& why);

}  // namespace ifbroker
