/*
 * Writes a channel list as one DASYLab file: a text header, a binary header with one record per
 * channel, then blocks of samples and a closing mark. OpenForWrite must come first; WriteChannels
 * then checks the list, makes its channels equidistant and runs WriteHeader before WriteData on
 * the same stream. Both collect little-endian bytes in memory and hand them to the stream, and the
 * first failure ends the write with a status code.
 */
#include "formats/dasylab/dasylab_file.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/property.h"
#include "foundation/status.h"
#include "model/channel_list.h"
#include "model/measurement.h"

namespace {

// Each channel record announces this size and WriteData cuts its blocks at multiples of it. It
// must fit 16 bits, as must a block's value count.
constexpr uint16_t kBlockValues = 512;

// ---- Little-endian stores for the header and the blocks ------------------------

class Bytes {
 public:
  void U8(uint8_t v) { b_.push_back(v); }
  void U16(uint16_t v) { Put(v, 2); }
  void U32(uint32_t v) { Put(v, 4); }
  void F64(double v) { Put(std::bit_cast<uint64_t>(v), 8); }
  void F32(float v) { Put(std::bit_cast<uint32_t>(v), 4); }
  void Text(const char* s, size_t n) { b_.insert(b_.end(), s, s + n); }
  // Copies the characters without a terminating NUL; the binary header adds its own after each
  // name.
  void Text(const CKVRString& s) { Text(s.CStr(), static_cast<size_t>(s.GetLength())); }
  void Text(const char* s) { Text(s, std::strlen(s)); }
  size_t Size() const { return b_.size(); }
  void Clear() { b_.clear(); }
  void PatchU16(size_t at, uint16_t v) {
    b_[at] = static_cast<uint8_t>(v);
    b_[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  const uint8_t* Data() const { return b_.data(); }

 private:
  // Shifting puts the low byte first whatever the host's byte order: 512 as two bytes becomes 00
  // 02.
  void Put(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t> b_;
};

bool WriteAll(CKVRFile& file, const Bytes& bytes) {
  return file.WriteBytes(bytes.Data(), bytes.Size()) == bytes.Size();
}

// A name or unit as the header can hold it: 0x1A would end the text header,
// TAB, CR and LF would split its channel lines, and NUL would end the name in
// the binary header. Each becomes a blank.
CKVRString HeaderText(const CKVRString& text) {
  CKVRString clean = text;
  for (char c : {'\x1A', '\t', '\r', '\n', '\0'}) clean.ReplaceChar(c, ' ');
  return clean;
}

}  // namespace

int CKVRDasyLabFile::OpenForWrite(const CKVRString& path) {
  const int result = m_header.Open(path, CKVRFile::kWrite);
  Reset();
  return result;
}

int CKVRDasyLabFile::Write(CKVRMeasurement& measurement) { return WriteChannels(measurement.Channels); }

int CKVRDasyLabFile::WriteChannels(CKVRChannelList& list) {
  if (!m_header.IsOpen()) return KVR_ERR_NOT_OPEN;
  // An empty list succeeds with nothing written, and WriteHeader may rely on list[0].
  if (list.IsEmpty()) return 0;
  // The channel count and the channel index are stored as 16-bit words.
  if (list.GetCount() > 0xFFFF) return KVR_ERR_FORMAT_ID;
  // The file holds only a step per channel, not single x values. The conversion changes the
  // caller's own channels, and those already converted stay so when a later one fails.
  for (uint32_t k = 0; k < list.GetCount(); ++k) {
    if (list[k].XMode != KVR_XMODE_EXPLICIT) continue;
    const int result = list[k].ConvertToEquidistant(true, false);
    if (result != 0) return result;
  }
  int result = WriteHeader(list);
  if (result == 0) result = WriteData(list);
  if (result == 0 && m_header.HasWriteError()) result = KVR_ERR_FILE_IO;
  return result;
}

int CKVRDasyLabFile::WriteHeader(const CKVRChannelList& list) {
  const uint32_t n = list.GetCount();
  // A record is 36 bytes plus the name and its length is a 16-bit word, so a name may have at most
  // 65499 characters.
  for (uint32_t k = 0; k < n; ++k)
    if (list[k].Name.GetLength() > 0xFFFF - 36) return KVR_ERR_FORMAT_ID;
  const CKVRTimeStamp t = list.GetEarliestStart();
  const double step = list[0].GetSampleStep();
  // A zero step (one x value repeated) has no rate.
  const double rate = step != 0.0 ? 1.0 / step : 0.0;
  const CKVRString when = t.FormatDateTime(true);

  Bytes b;
  b.Text("DTDF\r");
  b.Text(
      "\r\nDASYLab [Feb 11 2004]\r\nWORKSHEET\t= \r\nAUTHOR\t\t= \r\nCOMPANY  \t= \r\nDIVISON\t\t= "
      "\r\nTITLE\t\t= ");
  b.Text(HeaderText(list.Name));
  b.Text("\r\nSAMPLE RATE\t= ");
  b.Text(CKVRString::FormatReal(rate, 6, '.'));
  b.Text("\r\nDATA FORMAT\t= 1\r\nDATA CHANNELS\t= ");
  b.Text(CKVRString::FormatInt(static_cast<int32_t>(n)));
  b.Text("\r\nSTART TIME\t= ");
  b.Text(when);
  b.Text("\r\nFILE START TIME\t= ");
  b.Text(when);
  b.Text("\r\n\r\n\r\n CHANNEL\tUNIT:\r\n");
  // The cleaned names are kept so that the text header and the binary records hold the same ones.
  std::vector<CKVRString> names(n);
  for (uint32_t k = 0; k < n; ++k) {
    names[k] = HeaderText(list[k].Name);
    b.Text("  ");
    b.Text(names[k]);
    b.Text("\t");
    b.Text(HeaderText(list[k].Unit));
    b.Text(" \r\n");
  }
  b.U8(0);
  b.U8(26);

  const uint32_t time = static_cast<uint32_t>(t.ToTimeT());
  const size_t in = b.Size();
  b.Text("IN");
  // The end of this first block (behind the time), minus 4.
  b.U16(static_cast<uint16_t>(in + 30 - 4));
  for (uint16_t w : {1, 1, 38, 35, 20, 0}) b.U16(w);
  b.U16(static_cast<uint16_t>(n));
  b.F64(step);
  b.U32(time);
  b.U16(38);
  b.U16(static_cast<uint16_t>(n));
  for (int k = 0; k < 17; ++k) b.U16(0);
  for (uint32_t k = 0; k < n; ++k) {
    const CKVRChannel& ch = list[k];
    // The length counts the whole record, this word and the name's NUL included: a name of 5
    // characters gives 41.
    b.U16(static_cast<uint16_t>(36 + names[k].GetLength()));
    b.U16(static_cast<uint16_t>(k));
    b.U16(kBlockValues);
    b.F64(ch.GetSampleStep());
    b.U16(0);
    b.U16(4096);
    b.F64(0.0);
    b.F64(0.0);
    b.U8(0);
    b.Text(names[k]);
    b.U8(0);
  }
  b.Text("DATA");
  b.U16(18);
  b.U32(time);
  b.U32(0);
  b.U32(0);
  return WriteAll(m_header, b) ? 0 : KVR_ERR_FILE_IO;
}

int CKVRDasyLabFile::WriteData(const CKVRChannelList& list) {
  const uint32_t n = list.GetCount();
  const uint32_t longest = list.GetMaxLength();
  // The file has one start, the earliest, in whole seconds; each block's x is
  // counted from it, so that channels starting later or at a fraction of a
  // second keep the times of their samples.
  const CKVRTimeStamp earliest = list.GetEarliestStart();
  CKVRTimeStamp fileStart;
  fileStart.SetDayNumberAndFraction(earliest.GetDayNumber(), 0.0);
  std::vector<double> shift(n);
  for (uint32_t k = 0; k < n; ++k) shift[k] = list[k].GetStartTime().Difference(fileStart).GetTotalSeconds();
  Bytes b;
  uint32_t a = 0;
  while (a < longest) {
    uint32_t largest = 0;
    for (uint32_t k = 0; k < n; ++k) {
      const CKVRChannel& ch = list[k];
      // With 700 values, a = 0 gives the boundary 512 and 512 values; a = 512 gives 1024, cut to
      // 700, so 188 values. The 64-bit sum cannot wrap near the top of the 32-bit range.
      const uint64_t boundary = (static_cast<uint64_t>(a) / kBlockValues + 1) * kBlockValues;
      const uint64_t end = boundary < ch.Length ? boundary : ch.Length;
      // A channel that has ended gets a block with count 0, so each round holds one block per
      // channel in list order. The test also keeps the unsigned difference from wrapping.
      const uint32_t count = end > a ? static_cast<uint32_t>(end - a) : 0;
      b.Clear();
      b.U16(static_cast<uint16_t>(k));
      b.F64(ch.GetX(a) + shift[k]);
      b.F64(ch.GetSampleStep());
      b.U16(static_cast<uint16_t>(count));
      for (uint32_t j = 0; j < count; ++j) b.F32(static_cast<float>(ch.GetValue(a + j)));
      if (!WriteAll(m_header, b)) return KVR_ERR_FILE_IO;
      if (count > largest) largest = count;
    }
    // The fullest block sets the advance, so shorter channels do not hold back the longest.
    a += largest;
  }
  b.Clear();
  b.Text("DTDF");
  return WriteAll(m_header, b) ? 0 : KVR_ERR_FILE_IO;
}
