// The work that main hands on: reading the ASCII configuration and the
// channel selection named on the command line, and converting one file or a
// whole directory.
#pragma once

#include <cstdint>

#include "foundation/kvrstring.h"
#include "formats/format_id.h"

class CKVRPropertyList;
class CKVRChannelList;
class CKVRCurveSettings;

// The path as the console shows it: in the Linux form, '/' for every '\'.
CKVRString ConsolePath(const CKVRString& path);

// True for a directory, a device, a pipe or a socket: nothing to read as a
// file (a device gives bytes for ever, opening a pipe waits for a writer).
// Sources and option files that are such things are refused with
// KVR_ERR_FILE_OPEN before anything opens them.
bool IsSpecialOrDirectory(const CKVRString& path);

// Converts one source file into one destination file of the format id.
// curveSettingsPath may be empty; the key list and the selection may be
// empty. Returns 0 or the first failing status code; nothing is thrown (a
// fault of a reader or writer comes back as KVR_ERR_DATA_DAMAGED). Picture
// destinations (BMP, GIF, JPG) are drawn pictureWidth x pictureHeight pixels,
// the chart picture's default for a side of 0 or less; a size beyond what the
// format takes gives KVR_ERR_IMAGE, a chart window that cannot be created
// KVR_ERR_CREATE_WINDOW.
int ConvertFile(const CKVRString& source, const CKVRString& destination, KVRFormatId id,
                const CKVRString& curveSettingsPath, const CKVRPropertyList& asciiKeys,
                const CKVRChannelList& selection, int pictureHeight, int pictureWidth);

// Converts every plain file of the source directory into the destination
// directory (both without a trailing '\'), printing each source path after its
// attempt. A file whose name holds '\' is not converted (it is listed like a
// failed one). Returns the number of files converted. Files convert side by
// side on the shared thread pool, entries with one destination name in
// listing order, and the console lines come in listing order; pictures, and
// runs whose destination is the source directory, go one file at a time on
// the calling thread. Files start in listing order while the estimated
// memory of the files in flight fits the run's budget; a file larger than the
// budget runs alone, and one that fails beside others with the status that
// memory exhaustion gives is tried again alone before it counts as failed.
int ConvertDirectory(const CKVRString& sourceDirectory, const CKVRString& destinationDirectory,
                     KVRFormatId id, const CKVRString& curveSettingsPath, const CKVRPropertyList& asciiKeys,
                     const CKVRChannelList& selection, int pictureHeight, int pictureWidth);

// What converting a source of this size is estimated to hold in memory at
// once, by the format its name gives: the samples as doubles, what grows by
// steps, what the writer keeps beside them and a fixed part.
uint64_t EstimatedConversionMemory(const CKVRString& source, uint64_t size);

// The memory that the files a directory run converts side by side may hold
// together, by their estimates. 0, the default, takes half of what the
// process may use when the run starts.
void SetDirectoryRunMemoryBudget(uint64_t bytes);

// What the last directory run did: the most files it converted at once, and
// the files that failed beside others and were tried again alone.
struct DirectoryRunCounts {
  unsigned mostAtOnce = 0;
  unsigned retriedAlone = 0;
};
DirectoryRunCounts LastDirectoryRunCounts();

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
