// How a file operation failed: the system's error and what was being done
// when it came. Loading, saving, block files and the recovery file all
// report it. A plain record without allocation, so that the recovery
// writer can fill it on a crash's way out.
#pragma once

#include <cstdint>
#include <string>

enum class FileStep : std::uint8_t {
  None,    // nothing failed
  Open,    // finding, opening, creating or emptying the file
  Type,    // the file is not one that is read or written as text
  Read,    // reading its bytes
  Write,   // writing its bytes, syncing or closing it
  Backup,  // copying the old contents away before writing over them
};

struct FileError {
  int number = 0;  // errno; 0 when nothing failed
  FileStep step = FileStep::None;
  bool Failed() const { return number != 0; }
  friend bool operator==(const FileError&, const FileError&) = default;
};

// The error errno holds now, in `step`; a failed call that left errno at 0
// still counts as failed (EIO).
FileError ErrnoError(FileStep step);
// A file refused for its type (ENXIO, what open(2) gives for a FIFO
// without a reader and for a socket).
FileError WrongTypeError();

// Why it failed, in words for the status row: "Not a regular file" for a
// file refused for its type, the system's words otherwise.
std::string Reason(const FileError& error);
