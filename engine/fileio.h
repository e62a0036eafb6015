// The file access that saving the text, block files and the shell share.
//
// Only regular files, and /dev/null, are read as text: a FIFO or a socket
// would wait for another process at its other end, and a device may wait
// for ever (a terminal, a log), or never end (/dev/zero). Other files are
// refused by type before they are opened, and every open here is
// non-blocking, so that a file that turns into one in between cannot hold
// the editor either.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

#include "engine/fileerror.h"

// Writes all of `bytes`, going on after interrupted writes; false (errno
// set) on the first failed write, and (errno EINTR) once a signal has
// asked the editor to end, so that a write that waits cannot hold it.
bool WriteAll(int fd, std::string_view bytes);

// Creates or empties the file at `path` and has `fill` write its bytes to
// the descriptor (false, errno set, on a failure). A regular file is then
// synced, since a full disk may only show when the data reaches it, and
// closed; every step is checked. Only regular files and character devices
// are written; any other file is refused for its type before it is opened
// or emptied. No error when it worked; a failure in the step Open or Type
// left the file as it was.
FileError RewriteFile(const std::string& path, const std::function<bool(int fd)>& fill);

bool IsNullDevice(const struct stat& st);
// A file that can be edited: a regular file or /dev/null.
bool EditableFile(const struct stat& st);

// The test made before a file is read: it opens for reading. A directory
// opens on this system but holds no text, so it counts as a file that
// cannot be opened; so does every file that is not EditableFile.
bool CanOpenForReading(const std::string& path);
