// The work that main hands on: reading the ASCII configuration and the
// channel selection named on the command line, and converting one file or a
// whole directory.
#pragma once

#include "foundation/kvrstring.h"
#include "formats/format_id.h"

class CKVRPropertyList;
class CKVRChannelList;
class CKVRCurveSettings;

// Converts one source file into one destination file of the format id.
// curveSettingsPath may be empty; the key list and the selection may be
// empty. Returns 0 or the first failing status code.
int ConvertFile(const CKVRString& source, const CKVRString& destination, KVRFormatId id,
                const CKVRString& curveSettingsPath, const CKVRPropertyList& asciiKeys,
                const CKVRChannelList& selection, int pictureHeight, int pictureWidth);

// Converts every plain file of the source directory into the destination
// directory (both without a trailing '\'), printing each source path after its
// attempt. Returns the number of files converted.
int ConvertDirectory(const CKVRString& sourceDirectory, const CKVRString& destinationDirectory,
                     KVRFormatId id, const CKVRString& curveSettingsPath,
                     const CKVRPropertyList& asciiKeys, const CKVRChannelList& selection,
                     int pictureHeight, int pictureWidth);

// Reads the ASCII configuration file (which exists) into the flat key list,
// comments stripped and INCLUDE files followed. Keys read before an error
// stay; the result is for information only.
int ReadAsciiConfiguration(const CKVRString& path, CKVRPropertyList& asciiKeys);

// Reads the channel selection from the curve settings of an OXD file (which
// exists): one entry per plot, in order, selected when the plot is visible.
// A file whose settings cannot be read leaves the selection empty.
int ReadChannelSelection(const CKVRString& path, CKVRChannelList& selection);

// Appends one selection entry per plot of the settings, in order: the plot's
// name and group, selected exactly when its visibility is 1.
void AddSelectionEntries(const CKVRCurveSettings& settings, CKVRChannelList& selection);
