/*
 * Makes FileError records from errno or a refused type, and words them by step before number.
 */
#include "engine/fileerror.h"

#include <cerrno>
#include <cstring>

FileError ErrnoError(FileStep step) { return {errno != 0 ? errno : EIO, step}; }

FileError WrongTypeError() { return {ENXIO, FileStep::Type}; }

std::string Reason(const FileError& error) {
  if (error.step == FileStep::Type) return "Not a regular file";
  return std::strerror(error.number);
}
