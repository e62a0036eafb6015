// Putting new contents into a file so that it keeps everything else it had.
//
// The safest way is a new file next to the old one that is renamed over
// it: a crash leaves either the old file or the new one, never a mix. It is
// taken only when the new file can carry all the old one had: the old file
// is a regular file with one name (a hard link would keep the old text),
// the new file gets its owner, group, mode bits and extended attributes
// (ACLs included), and the rename is allowed. Otherwise the file is
// written in place: the room for the new contents is reserved first, the
// old contents are copied away until the write has succeeded, and a write
// that fails puts them back, or says where they are.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/fileerror.h"
#include "engine/fileidentity.h"

// Takes the next piece of the bytes; false (errno set) stops the writing.
using ByteSink = std::function<bool(std::string_view bytes)>;
// Hands the whole contents to `sink` in order, piece by piece; false when
// the sink refused a piece. It may be asked more than once (to count the
// bytes, and again when one way of saving gave up) and must give the same
// bytes every time.
using ByteSource = std::function<bool(const ByteSink& sink)>;

enum class SaveMethod { None, Replaced, InPlace };

struct FileSaveResult {
  FileError error;       // none: the file holds the new contents
  std::string message;   // what went wrong, for the status row
  SaveMethod method = SaveMethod::None;
  FileIdentity identity; // the file as written
  bool ok() const { return !error.Failed(); }
};

// Writes the contents from `source` to the file at `path` (a symbolic link
// is followed, so the link stays a link). A new file is made; a directory,
// a device other than /dev/null, a FIFO or a socket is refused.
FileSaveResult SaveFileContents(const std::string& path, const ByteSource& source);

// As SaveFileContents, in place only: what is left when replacing the
// file would lose something. For tests and the benchmark of both ways.
FileSaveResult SaveFileInPlace(const std::string& path, const ByteSource& source);

// The name of the hidden file that the new contents are written to before
// the rename, in `dir` next to `fileName`: never longer than the system's
// limit for a name, however long `fileName` is.
std::string TemporaryName(const std::string& dir, const std::string& fileName, int attempt);
