// CKVRMatFile: MATLAB level-5 MAT-files, read uncompressed in either byte
// order and written little-endian, and MATLAB figure files (the same
// container), read for the XData and YData of their line objects.
//
// A file is a 128-byte header and data elements: an 8-byte tag (32-bit type,
// 32-bit byte count) and the data padded to a multiple of 8 bytes, or a small
// element of at most 4 data bytes behind a 4-byte tag (16-bit type, 16-bit
// byte count). Every tag, number and value is in the byte order that the
// header's indicator gives ("IM" little-endian, "MI" big-endian; the class
// is the low byte of the flags word either way). The reader walks the top-level matrices, descends into
// cells, structures and objects, makes one channel per numeric column (a row vector is one channel) and joins
// an XData/YData pair of one structure into one channel with explicit x values. The writer stores each
// channel as a 1x1 structure with the double columns XData (seconds from the channel's start) and YData.
//
// Every size in an element is checked against the element's end; nesting
// deeper than kMaxDepth, widths that do not divide the byte count and
// field-name lengths of 0 give KVR_ERR_MATLAB_CONTENT. Empty matrices make
// no channel.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/file.h"
#include "foundation/kvrstring.h"
#include "foundation/timestamp.h"

class CKVRChannelList;
class CKVRMeasurement;

class CKVRMatFile : public CKVRFile {
 public:
  static constexpr int kMaxDepth = 32;

  CKVRMatFile() = default;

  // Opens the path for reading and reads the header: 0, the open error,
  // KVR_ERR_NOT_MATLAB or KVR_ERR_MATLAB_CONTENT. A path ending in "fig"
  // (any case) is read as a figure file: only XData and YData matrices count.
  int OpenForRead(const CKVRString& path);
  int OpenForWrite(const CKVRString& path);

  // Resets the measurement, reads the elements into its channels (errors
  // returned; the channels read so far stay) and takes the file's path.
  int Read(CKVRMeasurement& measurement);
  // Writes the measurement's channels.
  int Write(CKVRMeasurement& measurement);

  // The 116-byte text must begin with "MATLAB" (else KVR_ERR_NOT_MATLAB); the
  // date is that of "Created on: " when the text holds it, else the file's
  // last-write time; the indicator must be "IM" or "MI".
  int ReadHeader();
  // Every top-level matrix into the list (cleared first): 0,
  // KVR_ERR_NOT_OPEN or KVR_ERR_MATLAB_CONTENT (compressed or other
  // non-matrix elements, damaged sizes, NaN values, ...).
  int ReadElements(CKVRChannelList& list);
  // The header (from the earliest channel start) and the channels; an empty
  // list writes nothing. 0, KVR_ERR_NOT_OPEN, KVR_ERR_FORMAT_ID when a
  // channel passes the 32-bit byte counts, or KVR_ERR_FILE_IO.
  int WriteHeader(CKVRChannelList& list);
  int WriteChannels(CKVRChannelList& list);
  // The variable names the writer gives the channels with samples, in order:
  // blanks become '_', an empty name becomes "Channel" and its position,
  // and a name met before gets "_2", "_3", ... until it is unique.
  static std::vector<CKVRString> VariableNames(const CKVRChannelList& list);

  CKVRString GetHeaderText() const { return m_headerText; }
  CKVRTimeStamp GetDate() const { return m_date; }
  bool IsFigure() const { return m_figure; }
  bool IsSwapped() const { return m_swap; }

 private:
  struct Tag {
    uint32_t type = 0;
    uint32_t count = 0;
    bool small = false;  // the small form: the data are in `data`
    uint8_t data[4] = {};
  };
  // Whether the next tag is of the small form (its data inside the tag),
  // without moving the stream.
  bool IsSmallElement();
  // Reads a tag whose data must end by `end`: false when it does not fit.
  bool ReadTag(int64_t end, Tag& tag);
  // Moves the stream to a position, without a seek where it can.
  void SkipTo(int64_t target);
  int ReadMatrix(int64_t end, CKVRChannelList& list, const CKVRString& parentName, int depth);
  int ReadNumeric(int64_t end, uint32_t rows, uint32_t columns, const CKVRString& name,
                  CKVRChannelList& list);
  int ReadStruct(int64_t end, const CKVRString& parentName, CKVRChannelList& list, int depth);
  int ReadObject(int64_t end, const CKVRString& parentName, CKVRChannelList& list, int depth);
  int ReadCells(int64_t end, uint64_t count, const CKVRString& name, CKVRChannelList& list, int depth);
  void JoinXY(CKVRChannelList& list, const CKVRString& name);
  void PadTo8(uint64_t n);

  CKVRString m_headerText;
  CKVRString m_subsystemOffset;
  uint16_t m_version = 0;
  bool m_swap = false;
  bool m_figure = false;
  int32_t m_channelCounter = 0;
  CKVRTimeStamp m_date;
  // The XData channel that a YData of the same parent joins, if any.
  int64_t m_xDataIndex = -1;
  CKVRString m_xDataParent;
};
