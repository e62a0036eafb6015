/*
 * Snapshots a file's stat fields and compares two such snapshots.
 */
#include "engine/fileidentity.h"

bool operator==(const FileIdentity& a, const FileIdentity& b) {
  if (a.exists != b.exists) return false;
  // Two missing files are equal, whatever their other fields hold.
  if (!a.exists) return true;
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

FileIdentity IdentityOfStat(const struct stat& st) {
  return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

FileIdentity IdentityOf(const std::string& path) {
  struct stat st {};
  // Any stat failure, even EACCES, reads as a missing file.
  if (::stat(path.c_str(), &st) != 0) return {};
  return IdentityOfStat(st);
}
