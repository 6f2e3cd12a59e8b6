// Questions to the file system about one path, and creating a directory path.
// Paths are in the system's form ('\' separators); they become '/' only when
// they are handed to the operating system.
#pragma once

#include <cstdint>

#include "foundation/kvrstring.h"
#include "foundation/timestamp.h"

// True when the path names an existing file or directory.
bool FileExists(const CKVRString& path);
// True when the path names an existing directory.
bool IsDirectory(const CKVRString& path);
// True when the path exists and is not a directory.
bool IsFile(const CKVRString& path);
// The last-write time in local time (the zone's current offset), whole
// seconds; the stamp of the zero file time (1601-01-01) when the path is not
// found.
CKVRTimeStamp GetFileWriteTime(const CKVRString& path);
// The size of the file in bytes (all 64 bits); KVR_ERR_FILE_IO when the path
// is not found.
int64_t GetFileSizeOfPath(const CKVRString& path);
// Creates every missing directory of the path; true when all exist afterwards.
// A file standing where a directory is needed gives false; directories created
// before a failure stay.
bool CreateDirectoryPath(const CKVRString& path);
// A partner file (a DASYLab data file beside its header, a UDBF description
// beside its data): the path itself when it names a file, else the first file
// of its directory (byte order) whose name equals the path's name without
// regard to case (A-Z and the German umlauts). True with found set, or false
// with found untouched when there is none.
bool FindPartnerFile(const CKVRString& path, CKVRString& found);
