// File tests and whole-file reading for the program's input files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skarnel {

// Whether something other than a directory exists under this name.
bool FileExists(const std::string& name);

// Opens a regular file for reading (close-on-exec). Returns -1 when it cannot be opened or is not
// a regular file: a FIFO or a device of the name must not hang or flood the program.
int OpenRegularFile(const std::string& name);

// Reads a regular file whole. Returns false when it cannot be opened or read, or is not a regular
// file: a FIFO or a device of the name must not hang or flood the program.
bool ReadRegularFile(const std::string& name, std::vector<std::uint8_t>& bytes);

} // namespace skarnel
