// What a file carries besides its bytes: owner, group, mode bits (setuid,
// setgid and sticky included), and extended attributes, among them the
// access ACL (system.posix_acl_access) and security labels.
#pragma once

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

// Name and value of every extended attribute that the caller may see.
using Attributes = std::vector<std::pair<std::string, std::string>>;

// The attributes of the file at `path` (symbolic links followed); false
// when they cannot be read. A file system without attributes gives none.
bool ReadAttributes(const std::string& path, Attributes& out);
bool ReadAttributes(int fd, Attributes& out);

// Gives the file open as `fd` the owner, group, mode bits and attributes
// of `old` (whose attributes are `oldAttributes`), then checks that it has
// all of them: true only when nothing of the old file would be lost by
// putting this file in its place. The owner goes first, since a change of
// owner clears setuid and setgid, and the attributes last, since setting
// an ACL sets the group bits of the mode.
bool TakeOverMetadata(int fd, const struct stat& old, const Attributes& oldAttributes);
