// The error of a file operation: its words for the status row, and errno
// taken at the step that failed.
#include "engine/fileerror.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(FileError, NoErrorHasNotFailed) {
  EXPECT_FALSE(FileError{}.Failed());
  EXPECT_TRUE((FileError{ENOSPC, FileStep::Write}).Failed());
}

TEST(FileError, ReasonIsTheSystemsWordsButForTheWrongType) {
  EXPECT_EQ(Reason({ENOSPC, FileStep::Write}), "No space left on device");
  EXPECT_EQ(Reason({EISDIR, FileStep::Open}), "Is a directory");
  EXPECT_EQ(Reason(WrongTypeError()), "Not a regular file");
  EXPECT_EQ(WrongTypeError().number, ENXIO);
}

TEST(FileError, ErrnoOfZeroStillCountsAsFailed) {
  errno = EACCES;
  EXPECT_EQ(ErrnoError(FileStep::Open), (FileError{EACCES, FileStep::Open}));
  errno = 0;
  EXPECT_EQ(ErrnoError(FileStep::Read), (FileError{EIO, FileStep::Read}));
}

}  // namespace
