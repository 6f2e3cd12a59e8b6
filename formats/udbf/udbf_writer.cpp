#include "formats/udbf/udbf_file.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/numeric.h"
#include "foundation/status.h"
#include "model/channel_list.h"
#include "model/measurement.h"

namespace {

constexpr uint16_t kWriteVersion = 107;
constexpr char kVendor[] = "UniversalDataBinFile - GANTNER instruments";

class ByteWriter {
 public:
  ByteWriter(uint8_t* p, bool bigEndian) : p_(p), big_(bigEndian) {}
  void U8(uint8_t v) { *p_++ = v; }
  void U16(uint16_t v) { Store(v); }
  void F32(float v) { Store(std::bit_cast<uint32_t>(v)); }
  void F64(double v) { Store(std::bit_cast<uint64_t>(v)); }
  void Bytes(const void* src, size_t n) {
    if (n) std::memcpy(p_, src, n);
    p_ += n;
  }
  // u16 length (text + zero byte), the text and its zero byte.
  void Text(const CKVRString& s) {
    U16(static_cast<uint16_t>(s.GetLength() + 1));
    Bytes(s.CStr(), static_cast<size_t>(s.GetLength()));
    U8(0);
  }
  uint8_t* Position() const { return p_; }

 private:
  template <class U>
  void Store(U v) {
    if (big_) {
      if constexpr (sizeof(U) == 2) v = __builtin_bswap16(v);
      if constexpr (sizeof(U) == 4) v = __builtin_bswap32(v);
      if constexpr (sizeof(U) == 8) v = __builtin_bswap64(v);
    }
    std::memcpy(p_, &v, sizeof(U));
    p_ += sizeof(U);
  }
  uint8_t* p_;
  bool big_;
};

}  // namespace

int CKVRUdbfFile::OpenForWrite(const CKVRString& path) {
  Reset();
  return m_file.Open(path, CKVRFile::kWrite);
}

int CKVRUdbfFile::Write(CKVRMeasurement& measurement) { return WriteChannels(measurement.Channels); }

int CKVRUdbfFile::WriteChannels(CKVRChannelList& list) {
  if (!m_file.IsOpen()) return KVR_ERR_NOT_OPEN;
  const uint32_t n = list.GetCount();
  if (n == 0) return 0;
  if (n > 0xFFFF) return KVR_ERR_FORMAT_ID;
  // An explicit-x channel that does not land on the records' grid gives its
  // values from the samples it had, so they are kept aside.
  std::vector<std::unique_ptr<CKVRChannel>> samples(n);
  for (uint32_t j = 0; j < n; ++j) {
    if (list[j].XMode != KVR_XMODE_EXPLICIT) continue;
    if (j > 0 && list[j].XAscending) {
      samples[j] = std::make_unique<CKVRChannel>();
      samples[j]->Assign(list[j]);
    }
    const int result = list[j].ConvertToEquidistant(true, false);
    if (result != 0) return result;
  }

  // Sizes first, so that the file is built in one exactly sized buffer.
  uint64_t header = 1 + 2 + 2 + sizeof kVendor + 1 + 2 + 8 + 2 + 8 + 8 + 8 + 2;
  uint64_t recordSize = 8;
  std::vector<uint16_t> types(n);
  for (uint32_t j = 0; j < n; ++j) {
    const CKVRChannel& ch = list[j];
    if (ch.Name.GetLength() >= 0xFFFF || ch.Unit.GetLength() >= 0xFFFF) return KVR_ERR_FORMAT_ID;
    types[j] = ch.SourceType == KVR_SAMPLE_FLOAT ? udbf::kTypeFloat : udbf::kTypeDouble;
    recordSize += types[j] == udbf::kTypeFloat ? 4 : 8;
    header += 2 + ch.Name.GetLength() + 1 + 2 + 2 + 2 + 2 + 2 + ch.Unit.GetLength() + 1 + 2;
  }
  const uint64_t padding = 8 + ((16 - (header + 8) % 16) % 16);
  const CKVRChannel& lead = list[0];
  const uint64_t records = lead.Length;
  const uint64_t total = header + padding + records * recordSize;
  // Every byte is written below, so the buffer is not cleared first.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[static_cast<size_t>(total)]);

  const double dt = lead.GetSampleStep();
  ByteWriter w(bytes.get(), m_bigEndian);
  w.U8(m_bigEndian ? 1 : 0);
  w.U16(kWriteVersion);
  w.U16(static_cast<uint16_t>(sizeof kVendor));
  w.Bytes(kVendor, sizeof kVendor);
  w.U8(0);                   // no checksum
  w.U16(0);                  // no module data
  w.F64(1.0);                // start time to day factor
  w.U16(udbf::kTypeDouble);  // time stamps are day numbers as doubles
  w.F64(86400.0);
  w.F64(0.0);
  w.F64(dt != 0.0 ? 1.0 / dt : 1.0);
  w.U16(static_cast<uint16_t>(n));
  for (uint32_t j = 0; j < n; ++j) {
    w.Text(list[j].Name);
    w.U16(0);  // input
    w.U16(types[j]);
    w.U16(8);
    w.U16(3);
    w.Text(list[j].Unit);
    w.U16(0);
  }
  std::memset(w.Position(), '*', static_cast<size_t>(padding));

  uint8_t* rows = bytes.get() + header + padding;
  const CKVRTimeStamp start = lead.GetStartTime();
  // The lead channel's x offset is part of its samples' times.
  const double base = start.GetDayNumber() + (start.GetFraction() + lead.XOffset) / 86400.0;
  // Row by row, so that the buffer is filled in one pass: a shorter channel
  // repeats its last value, an empty one and a gap give 0.
  struct Column {
    const double* values;
    const uint8_t* flags;
    uint32_t length;
    bool isFloat;
    const CKVRChannel* offGrid;  // the samples to take values at record times from
    double firstX;               // the first record's time in the channel's x
  };
  std::vector<Column> columns(n);
  // A channel whose first sample or step lies more than a tenth of a record
  // step off the records' grid gives its value at each record's time,
  // interpolated between its samples (gaps bridged), its first value before
  // its start and its last after its end. Its explicit-x copy has no gaps.
  const double tolerance = 0.1 * std::fabs(dt);
  for (uint32_t j = 0; j < n; ++j) {
    const CKVRChannel& ch = list[j];
    const bool asFloat = types[j] == udbf::kTypeFloat;
    columns[j] = {ch.ValueData(), ch.FlagData(), ch.ValueData() ? ch.Length : 0, asFloat, nullptr, 0.0};
    if (j == 0 || ch.XMode != KVR_XMODE_EQUIDISTANT || columns[j].length == 0) continue;
    const double firstX = start.Difference(ch.GetStartTime()).GetTotalSeconds() + lead.XOffset;
    // Only a measured distance takes a channel off the grid: times, offsets
    // or steps that are no numbers (a damaged source's) keep it on.
    const bool offGrid =
        std::fabs(ch.XOffset - firstX) > tolerance || std::fabs(ch.Interval - dt) > tolerance;
    if (!offGrid) {
      samples[j].reset();
      continue;
    }
    if (!samples[j]) {
      samples[j] = std::make_unique<CKVRChannel>();
      samples[j]->Assign(ch);
      samples[j]->ConvertToExplicitX(0.0);
    }
    columns[j].offGrid = samples[j].get();
    columns[j].firstX = firstX;
  }
  uint8_t* cell = rows;
  for (uint64_t i = 0; i < records; ++i, cell += recordSize) {
    ByteWriter row(cell, m_bigEndian);
    row.F64(base + static_cast<double>(i) * dt / 86400.0);
    for (const Column& c : columns) {
      double v = 0.0;
      if (c.offGrid) {
        v = c.offGrid->GetValueAtX(c.firstX + static_cast<double>(i) * dt, false, false);
      } else if (c.length > 0) {
        const uint32_t at = i < c.length ? static_cast<uint32_t>(i) : c.length - 1;
        v = c.flags && c.flags[at] ? 0.0 : c.values[at];
      }
      if (c.isFloat)
        row.F32(static_cast<float>(v));
      else
        row.F64(v);
    }
  }
  const size_t size = static_cast<size_t>(total);
  return m_file.WriteBytes(bytes.get(), size) == size ? 0 : KVR_ERR_FILE_IO;
}
