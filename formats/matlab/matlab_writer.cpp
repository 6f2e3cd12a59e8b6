/*
 * Writes a channel list as a little-endian MATLAB 5 file: a 128-byte header, then one struct
 * variable per non-empty channel with the column vectors XData and YData. Write passes the
 * measurement's channels to WriteHeader, which emits the header and calls WriteChannels for the
 * data. Element sizes precede their contents, so WriteChannels computes them before it writes a
 * variable. Write failures are not checked at each call but collected through HasWriteError.
 */
#include "formats/matlab/matlab_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <bit>
#include <string>

#include "formats/matlab/matlab_layout.h"
#include "foundation/byte_order.h"
#include "foundation/status.h"
#include "model/measurement.h"

namespace {

using namespace mat;

constexpr size_t kWriteChunk = 8192;  // doubles encoded at a time

}  // namespace

int CKVRMatFile::OpenForWrite(const CKVRString& path) { return Open(path, kWrite); }

// Returns one entry per non-empty channel, in list order; WriteChannels relies on exactly that
// pairing.
std::vector<CKVRString> CKVRMatFile::VariableNames(const CKVRChannelList& list) {
  std::vector<CKVRString> names;
  // Keyed on the whole name: a name may hold a NUL byte, and a key cut there
  // would never see the suffix that makes it unique.
  std::set<std::string> used;
  const auto key = [](const CKVRString& s) {
    return std::string(s.CStr(), static_cast<size_t>(s.GetLength()));
  };
  for (uint32_t k = 0; k < list.GetCount(); ++k) {
    const CKVRChannel& channel = list[k];
    if (channel.Length == 0) continue;
    CKVRString base = channel.Name;
    base.ReplaceChar(' ', '_');
    if (base.GetLength() == 0) {
      base = "Channel";
      // The number is the list position with empty channels counted: an unnamed third channel
      // becomes Channel3 even if the first has no samples.
      base << static_cast<int32_t>(k + 1);
    }
    CKVRString name = base;
    // Each try starts again from base, so suffixes don't pile up: "A B", "A_B" and "A B" give A_B,
    // A_B_2 and A_B_3.
    for (int32_t n = 2; used.count(key(name)); ++n) {
      name = base;
      name << '_' << n;
    }
    used.insert(key(name));
    names.push_back(name);
  }
  return names;
}

void CKVRMatFile::PadTo8(uint64_t n) {
  static const uint8_t zeros[8] = {};
  const uint64_t pad = RoundUp8(n) - n;
  if (pad) WriteBytes(zeros, static_cast<size_t>(pad));
}

int CKVRMatFile::Write(CKVRMeasurement& measurement) { return WriteHeader(measurement.Channels); }

int CKVRMatFile::WriteHeader(CKVRChannelList& list) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  // An empty list counts as success and leaves the file without even a header.
  if (list.GetCount() == 0) return 0;
  const CKVRTimeStamp t = list.GetEarliestStart();
  const short weekday = t.GetDayOfWeek();
  const short month = t.GetMonth();
  CKVRString text("MATLAB 5.0 MAT-file, Platform: PCWIN, Created on: ");
  // A weekday or month out of range falls back to the first table entry instead of indexing past
  // the table.
  text << kWeekdays[weekday >= 0 && weekday < 7 ? weekday : 0] << ' '
       << kMonths[month >= 1 && month <= 12 ? month - 1 : 0] << ' ' << static_cast<int32_t>(t.GetDay()) << ' '
       << static_cast<int32_t>(t.GetHour()) << ':' << static_cast<int32_t>(t.GetMinute()) << ':'
       << static_cast<int32_t>(t.GetSecond()) << ' ' << static_cast<int32_t>(t.GetYear());
  uint8_t head[128];
  // Spaces fill whatever the text leaves free; longer text is cut at 124 bytes, and no terminator
  // is stored.
  std::memset(head, ' ', 124);
  std::memcpy(head, text.CStr(), static_cast<size_t>(std::min(text.GetLength(), 124)));
  // Version 0x0100, low byte first, then the mark that tells readers the byte order.
  head[124] = 0x00;
  head[125] = 0x01;
  head[126] = 'I';
  head[127] = 'M';
  WriteBytes(head, sizeof head);
  const int result = WriteChannels(list);
  if (result != 0) return result;
  // Catches a failed header write when all channels are empty, as WriteChannels then returns 0
  // without checking.
  return HasWriteError() ? KVR_ERR_FILE_IO : 0;
}

int CKVRMatFile::WriteChannels(CKVRChannelList& list) {
  if (!IsOpen()) return KVR_ERR_NOT_OPEN;
  const std::vector<CKVRString> names = VariableNames(list);
  // The file has one start, the header's date of the earliest channel start
  // in whole seconds; each XData counts from it, so that channels starting
  // later or at a fraction of a second keep the times of their samples.
  const CKVRTimeStamp earliest = list.GetEarliestStart();
  CKVRTimeStamp fileStart;
  fileStart.SetDayNumberAndFraction(earliest.GetDayNumber(), 0.0);
  std::vector<uint8_t> buffer(kWriteChunk * 8);
  size_t next = 0;
  for (uint32_t k = 0; k < list.GetCount(); ++k) {
    const CKVRChannel& channel = list[k];
    if (channel.Length == 0) continue;
    // Advances only for non-empty channels; indexing by k would shift the names after the first
    // empty one.
    const CKVRString& name = names[next++];
    const uint32_t length = channel.Length;
    // The samples that count as valid, as CountValid sees them.
    const uint8_t* flags =
        channel.XMode != KVR_XMODE_EXPLICIT && channel.HasGaps ? channel.FlagData() : nullptr;
    // Goes into the sizes and dimensions ahead of the data, so it must equal the number of samples
    // written below.
    const uint64_t valid = channel.CountValid();
    const double shift = channel.GetStartTime().Difference(fileStart).GetTotalSeconds();
    const uint64_t nameBytes = static_cast<uint64_t>(name.GetLength());
    const uint64_t fieldBytes = 48 + 8 * valid;
    // Excludes the variable's own 8-byte tag. A 5-byte name and 3 samples give fieldBytes 72 and
    // 80 + 2 * 80 = 240.
    const uint64_t structBytes = 16 + 16 + 8 + RoundUp8(nameBytes) + 8 + 8 + 16 + 2 * (8 + fieldBytes);
    // Size fields have 32 bits. Refused before any byte of this variable is written, but earlier
    // variables stay in the file.
    if (structBytes > UINT32_MAX) return KVR_ERR_FORMAT_ID;

    uint8_t h[64];
    const auto words = [&](std::initializer_list<uint32_t> values) {
      size_t n = 0;
      for (uint32_t v : values) StoreLE<uint32_t>(h + 4 * n++, v);
      WriteBytes(h, 4 * n);
    };
    words({kMiMatrix, static_cast<uint32_t>(structBytes)});
    words({kMiUInt32, 8, kClassStruct, 0});
    words({kMiInt32, 8, 1, 1});
    words({kMiInt8, static_cast<uint32_t>(nameBytes)});
    WriteBytes(name.CStr(), static_cast<size_t>(nameBytes));
    PadTo8(nameBytes);
    words({kMiInt32 | (4u << 16), 6});  // field-name length as a small element
    words({kMiInt8, 12});
    // Two names of 6 bytes each plus 4 bytes of padding; the sixteenth byte is the literal's own
    // terminator.
    WriteBytes("XData\0YData\0\0\0\0", 16);
    for (int field = 0; field < 2; ++field) {
      words({kMiMatrix, static_cast<uint32_t>(fieldBytes)});
      words({kMiUInt32, 8, kClassDouble, 0});
      words({kMiInt32, 8, static_cast<uint32_t>(valid), 1});
      words({kMiInt8, 0});
      words({kMiDouble, static_cast<uint32_t>(8 * valid)});
      // Without gap flags every sample is written: stored arrays go out as
      // they are, the x values of an equidistant channel are computed.
      const bool allValid = !channel.FlagData();
      const double* stored = field == 1                                            ? channel.ValueData()
                             : channel.XMode == KVR_XMODE_EXPLICIT && shift == 0.0 ? channel.XData()
                                                                                   : nullptr;
      // Raw memory matches the file format only on a little-endian host; others convert through
      // the loop below.
      if (allValid && stored && std::endian::native == std::endian::little) {
        WriteBytes(stored, 8 * static_cast<size_t>(length));
        continue;
      }
      const bool grid = allValid && field == 0 && channel.XMode != KVR_XMODE_EXPLICIT;
      size_t filled = 0;
      for (uint32_t i = 0; i < length; ++i) {
        if (flags && flags[i]) continue;
        const double v = grid         ? shift + channel.XOffset + channel.Interval * i
                         : field == 0 ? shift + channel.GetX(i)
                                      : channel.GetValue(i);
        StoreLE<double>(buffer.data() + 8 * filled++, v);
        // 10000 samples go out as 8192 here and 1808 after the loop.
        if (filled == kWriteChunk) {
          WriteBytes(buffer.data(), 8 * filled);
          filled = 0;
        }
      }
      WriteBytes(buffer.data(), 8 * filled);
    }
    if (HasWriteError()) return KVR_ERR_FILE_IO;
  }
  return 0;
}
