// What a file on disk was when the editor last read or wrote it: enough to
// tell that another program has rewritten, replaced or removed it since.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <string>

struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
};

bool operator==(const FileIdentity& a, const FileIdentity& b);

FileIdentity IdentityOfStat(const struct stat& st);
// The file at `path` now, following symbolic links; `exists` is false when
// there is none.
FileIdentity IdentityOf(const std::string& path);
