// The file access that saving the text, block files and the shell share.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Writes all of `bytes`, going on after interrupted writes; false (errno
// set) on the first failed write.
bool WriteAll(int fd, std::string_view bytes);

// How rewriting a file went: errorNumber is 0 when it worked; otherwise
// `opened` tells a file that could not be made or emptied from one that
// did not receive all its bytes.
struct RewriteResult {
  int errorNumber = 0;
  bool opened = true;
};
// Creates or empties the file at `path` and has `fill` write its bytes to
// the descriptor (false, errno set, on a failure). A regular file is then
// synced, since a full disk may only show when the data reaches it, and
// closed; every step is checked.
RewriteResult RewriteFile(const std::string& path, const std::function<bool(int fd)>& fill);

// The test made before a file is read: it opens for reading. A directory
// opens on this system but holds no text, so it counts as a file that
// cannot be opened.
bool CanOpenForReading(const std::string& path);
