#include "formats/datafile.h"

#include <cstring>
#include <iterator>
#include <type_traits>

#include "foundation/file.h"
#include "foundation/status.h"
#include "model/measurement.h"

// The format objects. A format joins the handle with its header here, its
// pointer in Objects and its row in kRows.
#include "formats/ascii/ascii_file.h"
#include "formats/bbl/bbl_file.h"
#include "formats/dasylab/dasylab_file.h"
#include "formats/famos/famos_file.h"
#include "formats/matlab/matlab_file.h"
#include "formats/oxd/oxd_file.h"
#include "formats/raw/raw_file.h"
#include "formats/udbf/udbf_file.h"
#include "formats/wav/wav_file.h"

struct CKVRDataFile::Objects {
  std::unique_ptr<CKVRRawFile> raw;  // DOUBLE and FLOAT
  std::unique_ptr<CKVRBblFile> bbl;
  std::unique_ptr<CKVROxdFile> oxd;  // OXD and TQX
  std::unique_ptr<CKVRAsciiFile> ascii;
  std::unique_ptr<CKVRWavFile> wav;
  std::unique_ptr<CKVRUdbfFile> udbf;  // UDB and UDB_LE
  std::unique_ptr<CKVRFamosFile> famos;
  std::unique_ptr<CKVRMatFile> mat;
  std::unique_ptr<CKVRDasyLabFile> dasylab;
};

namespace {

using Objects = CKVRDataFile::Objects;

// A path that begins with a double quote loses every double quote.
CKVRString PreparePath(const CKVRString& path) {
  CKVRString prepared(path);
  if (prepared.FirstChar() == '"') prepared.RemoveChar('"');
  return prepared;
}

CKVRString LastThreeUpper(const CKVRString& path) {
  CKVRString ext = path.Right(3);
  ext.MakeUpper();
  return ext;
}

// Runs a format operation; what it throws (the string class's int, memory
// exhaustion, a container's length error) becomes a status code, since a
// damaged file must never end the program.
template <class Operation>
int Guarded(Operation&& operation) noexcept {
  try {
    return operation();
  } catch (...) {
    return KVR_ERR_DATA_DAMAGED;
  }
}

// Every format object has a Close; some report its result, some do not.
template <class T>
int CloseFormat(T& object) {
  if constexpr (std::is_void_v<decltype(object.Close())>) {
    object.Close();
    return 0;
  } else {
    return object.Close();
  }
}

// Closes and deletes the object of a slot, if any.
template <class T>
int Release(std::unique_ptr<T>& slot) {
  if (!slot) return 0;
  const int result = CloseFormat(*slot);
  slot.reset();
  return result;
}

// Creates the object in its slot and opens it; after a failed open the object
// is closed and deleted again.
template <class T, class Open>
int Create(std::unique_ptr<T>& slot, Open&& open) {
  slot = std::make_unique<T>();
  const int result = open(*slot);
  if (result != 0) Release(slot);
  return result;
}

template <class T>
int OpenState(const std::unique_ptr<T>& slot) {
  return slot && slot->IsOpen() ? 0 : KVR_ERR_NOT_OPEN;
}

// The format objects' own open for reading and for writing.
template <auto Slot>
int OpenObjectForRead(Objects& o, const CKVRString& path) {
  return Create(o.*Slot, [&](auto& f) { return f.OpenForRead(path); });
}
template <auto Slot>
int OpenObjectForWrite(Objects& o, const CKVRString& path) {
  return Create(o.*Slot, [&](auto& f) { return f.OpenForWrite(path); });
}
// The formats without an open of their own are plain streams.
template <auto Slot, int Kind>
int OpenStream(Objects& o, const CKVRString& path) {
  return Create(o.*Slot, [&](CKVRFile& f) { return f.Open(path, Kind); });
}
template <auto Slot>
int StateOf(const Objects& o) {
  return OpenState(o.*Slot);
}
template <auto Slot>
int ReleaseSlot(Objects& o) {
  return Release(o.*Slot);
}
// Writers that take the measurement alone.
template <auto Slot>
int WriteMeasurement(Objects& o, CKVRMeasurement& m, const CKVRAsciiConfig*) {
  return (o.*Slot)->Write(m);
}
template <auto Slot>
int ReadMeasurement(Objects& o, CKVRMeasurement& m, const CKVRChannelList*, const CKVRAsciiConfig*) {
  return (o.*Slot)->Read(m);
}

// An OXD read that skipped records of unknown kinds fails even when all else
// was read.
int OxdReadResult(int result, bool skippedUnknown) {
  return (result == 0 || result == KVR_ERR_NO_SETTINGS) && skippedUnknown ? KVR_ERR_UNKNOWN_RECORDS : result;
}

int ReadOxd(Objects& o, CKVRMeasurement& m, const CKVRChannelList* selection, const CKVRAsciiConfig*) {
  bool unknown = false;
  const int r = o.oxd->Read(m, selection, &unknown);
  return OxdReadResult(r, unknown);
}
int WriteOxd(Objects& o, CKVRMeasurement& m, const CKVRAsciiConfig*) { return o.oxd->Write(m, true); }
int ReadAscii(Objects& o, CKVRMeasurement& m, const CKVRChannelList*, const CKVRAsciiConfig* config) {
  return o.ascii->Read(m, config);
}
int WriteAscii(Objects& o, CKVRMeasurement& m, const CKVRAsciiConfig* config) {
  return config ? o.ascii->Write(m, *config, nullptr) : o.ascii->WriteWithDefaults(m);
}
int ReadUdbf(Objects& o, CKVRMeasurement& m, const CKVRChannelList* selection, const CKVRAsciiConfig*) {
  return o.udbf->Read(m, selection);
}
// UDB files are written big-endian, UDB_LE files little-endian.
template <bool BigEndian>
int OpenUdbfForWrite(Objects& o, const CKVRString& path) {
  return Create(o.udbf, [&](CKVRUdbfFile& f) {
    const int r = f.OpenForWrite(path);
    f.SetBigEndian(BigEndian);
    return r;
  });
}
int ReadDoubles(Objects& o, CKVRMeasurement& m, const CKVRChannelList*, const CKVRAsciiConfig*) {
  return o.raw->ReadDoubles(m);
}
int ReadFloats(Objects& o, CKVRMeasurement& m, const CKVRChannelList*, const CKVRAsciiConfig*) {
  return o.raw->ReadFloats(m);
}

constexpr auto kRaw = &Objects::raw;
constexpr auto kBbl = &Objects::bbl;
constexpr auto kOxd = &Objects::oxd;
constexpr auto kAscii = &Objects::ascii;
constexpr auto kWav = &Objects::wav;
constexpr auto kUdbf = &Objects::udbf;
constexpr auto kFamos = &Objects::famos;
constexpr auto kMat = &Objects::mat;
constexpr auto kDasylab = &Objects::dasylab;

// One row per format id, in id order. ASCII has no extension of its own: it
// reads every source that no other row claims.
constexpr KVRFormatRow kRows[] = {
    {.id = KVR_FORMAT_NONE, .keyword = "NONE"},
    {.id = KVR_FORMAT_OXD,
     .keyword = "OXD",
     .readExtensions = {"OXD", "TQX", "KVD"},
     .writeExtension = "oxd",
     .openForRead = OpenObjectForRead<kOxd>,
     .openForWrite = OpenObjectForWrite<kOxd>,
     .openState = StateOf<kOxd>,
     .selectsByName = true,
     .read = ReadOxd,
     .write = WriteOxd,
     .close = ReleaseSlot<kOxd>},
    // TQX files are OXD files under another extension; the handle then works as OXD.
    {.id = KVR_FORMAT_TQX,
     .keyword = "TQX",
     .writeExtension = "tqx",
     .openForWrite = OpenObjectForWrite<kOxd>,
     .openState = StateOf<kOxd>,
     .selectsByName = true,
     .write = WriteOxd,
     .close = ReleaseSlot<kOxd>},
    {.id = KVR_FORMAT_ASCII,
     .keyword = "ASCII",
     .writeExtension = "csv",
     .openForRead = OpenObjectForRead<kAscii>,
     .openForWrite = OpenObjectForWrite<kAscii>,
     .openState = StateOf<kAscii>,
     .read = ReadAscii,
     .write = WriteAscii,
     .close = ReleaseSlot<kAscii>},
    {.id = KVR_FORMAT_FAMOS,
     .keyword = "FAMOS",
     .readExtensions = {"DAT", "RAW"},
     .writeExtension = "dat",
     .openForRead = OpenObjectForRead<kFamos>,
     .openForWrite = OpenObjectForWrite<kFamos>,
     .openState = StateOf<kFamos>,
     .read = ReadMeasurement<kFamos>,
     .write = WriteMeasurement<kFamos>,
     .close = ReleaseSlot<kFamos>},
    {.id = KVR_FORMAT_DASYLAB,
     .keyword = "DASYLAB",
     .readExtensions = {"DDF", "DDB"},
     .writeExtension = "ddf",
     .openForRead = OpenObjectForRead<kDasylab>,
     .openForWrite = OpenObjectForWrite<kDasylab>,
     .openState = StateOf<kDasylab>,
     .read = ReadMeasurement<kDasylab>,
     .write = WriteMeasurement<kDasylab>,
     .close = ReleaseSlot<kDasylab>},
    {.id = KVR_FORMAT_MATLAB,
     .keyword = "MATLAB",
     .readExtensions = {"MAT", "FIG"},
     .writeExtension = "mat",
     .openForRead = OpenObjectForRead<kMat>,
     .openForWrite = OpenObjectForWrite<kMat>,
     .openState = StateOf<kMat>,
     .read = ReadMeasurement<kMat>,
     .write = WriteMeasurement<kMat>,
     .close = ReleaseSlot<kMat>},
    // UDBF sources come through the FAMOS extensions (see OpenForRead).
    {.id = KVR_FORMAT_UDB,
     .keyword = "UDB",
     .writeExtension = "dat",
     .openForRead = OpenObjectForRead<kUdbf>,
     .openForWrite = OpenUdbfForWrite<true>,
     .openState = StateOf<kUdbf>,
     .selectsByName = true,
     .read = ReadUdbf,
     .write = WriteMeasurement<kUdbf>,
     .close = ReleaseSlot<kUdbf>},
    {.id = KVR_FORMAT_UDB_LE,
     .writeExtension = "dat",
     .openForWrite = OpenUdbfForWrite<false>,
     .openState = StateOf<kUdbf>,
     .selectsByName = true,
     .write = WriteMeasurement<kUdbf>,
     .close = ReleaseSlot<kUdbf>},
    {.id = KVR_FORMAT_WAV,
     .keyword = "WAV",
     .readExtensions = {"WAV"},
     .writeExtension = "wav",
     .openForRead = OpenObjectForRead<kWav>,
     .openForWrite = OpenObjectForWrite<kWav>,
     .openState = StateOf<kWav>,
     .read = ReadMeasurement<kWav>,
     .write = WriteMeasurement<kWav>,
     .close = ReleaseSlot<kWav>},
    // Headerless samples: read only, so a conversion to them fails.
    {.id = KVR_FORMAT_DOUBLE,
     .keyword = "DOUBLE",
     .readExtensions = {"DBL"},
     .writeExtension = "dbl",
     .openForRead = OpenStream<kRaw, CKVRFile::kRead>,
     .openState = StateOf<kRaw>,
     .read = ReadDoubles,
     .close = ReleaseSlot<kRaw>},
    {.id = KVR_FORMAT_FLOAT,
     .keyword = "FLOAT",
     .readExtensions = {"FLT"},
     .writeExtension = "flt",
     .openForRead = OpenStream<kRaw, CKVRFile::kRead>,
     .openState = StateOf<kRaw>,
     .read = ReadFloats,
     .close = ReleaseSlot<kRaw>},
    {.id = KVR_FORMAT_BBL,
     .readExtensions = {"BBL"},
     .openForRead = OpenStream<kBbl, CKVRFile::kRead>,
     .openForWrite = OpenStream<kBbl, CKVRFile::kWrite>,
     .openState = StateOf<kBbl>,
     .read = ReadMeasurement<kBbl>,
     .write = WriteMeasurement<kBbl>,
     .close = ReleaseSlot<kBbl>},
    // Pictures are written by the application from the chart, never through
    // the handle, and are refused as sources.
    {.id = KVR_FORMAT_BMP,
     .keyword = "BMP",
     .readExtensions = {"BMP"},
     .writeExtension = "bmp",
     .signature = "BM"},
    {.id = KVR_FORMAT_GIF,
     .keyword = "GIF",
     .readExtensions = {"GIF"},
     .writeExtension = "gif",
     .signature = "GIF"},
    {.id = KVR_FORMAT_JPG,
     .keyword = "JPG",
     .readExtensions = {"JPG"},
     .writeExtension = "jpg",
     .signature = "\xFF\xD8"},
};

constexpr bool RowsInIdOrder() {
  for (size_t i = 0; i < std::size(kRows); ++i)
    if (kRows[i].id != static_cast<int>(i)) return false;
  return true;
}
static_assert(RowsInIdOrder(), "kRows is indexed by the format id");

// The row whose read extensions hold ext; null for none.
const KVRFormatRow* RowOfReadExtension(const CKVRString& ext) {
  for (const KVRFormatRow& row : kRows)
    for (const char* e : row.readExtensions)
      if (e != nullptr && ext == e) return &row;
  return nullptr;
}

}  // namespace

std::span<const KVRFormatRow> FormatRows() { return kRows; }

KVRFormatId SourceFormatOfName(const CKVRString& path) {
  const KVRFormatRow* row = RowOfReadExtension(LastThreeUpper(PreparePath(path)));
  return row != nullptr ? row->id : KVR_FORMAT_ASCII;
}

const KVRFormatRow* FindFormatRow(KVRFormatId id) {
  return id >= 0 && static_cast<size_t>(id) < std::size(kRows) ? &kRows[id] : nullptr;
}

CKVRDataFile::CKVRDataFile() : m_objects(std::make_unique<Objects>()) {}

CKVRDataFile::~CKVRDataFile() { Close(); }

int CKVRDataFile::OpenForRead(const CKVRString& path) {
  return Guarded([&] {
    CloseObject();
    const CKVRString prepared = PreparePath(path);
    const KVRFormatRow* row = RowOfReadExtension(LastThreeUpper(prepared));
    if (row != nullptr && row->signature != nullptr) {
      if (IsImageFile(prepared)) return KVR_ERR_IMAGE_SOURCE;
      row = nullptr;  // a picture's name without its signature is text
    }
    KVRFormatId id = row != nullptr ? row->id : KVR_FORMAT_ASCII;
    int result = OpenObjectForRead(prepared, id);
    // A .dat or .raw file that is not FAMOS is a Gantner UDBF file.
    if (id == KVR_FORMAT_FAMOS && result == KVR_ERR_NOT_FAMOS) {
      id = KVR_FORMAT_UDB;
      result = OpenObjectForRead(prepared, id);
    }
    if (result == 0) m_id = id;
    return result;
  });
}

int CKVRDataFile::OpenObjectForRead(const CKVRString& path, KVRFormatId id) {
  const KVRFormatRow* row = FindFormatRow(id);
  if (row == nullptr || row->openForRead == nullptr) return KVR_ERR_FORMAT_ID;
  return row->openForRead(*m_objects, path);
}

int CKVRDataFile::OpenForWrite(const CKVRString& path, KVRFormatId id) {
  return Guarded([&] {
    CloseObject();
    const KVRFormatRow* row = FindFormatRow(id);
    // NONE, DOUBLE, FLOAT and the pictures have no writer.
    if (row == nullptr || row->openForWrite == nullptr) return KVR_ERR_FORMAT_ID;
    const int result = row->openForWrite(*m_objects, PreparePath(path));
    // TQX files are OXD files under another extension.
    if (result == 0) m_id = id == KVR_FORMAT_TQX ? KVR_FORMAT_OXD : id;
    return result;
  });
}

bool CKVRDataFile::IsImageFile(const CKVRString& path) {
  const KVRFormatRow* row = RowOfReadExtension(LastThreeUpper(path));
  if (row == nullptr || row->signature == nullptr) return false;
  const int n = static_cast<int>(std::strlen(row->signature));
  CKVRFile file;  // closed when it goes
  if (file.Open(path, CKVRFile::kRead) != 0) return false;
  CKVRString head;
  file.ReadString(head, n);
  file.Close();
  if (head.GetLength() != n || std::memcmp(head.CStr(), row->signature, static_cast<size_t>(n)) != 0)
    return false;
  m_id = row->id;
  return true;
}

int CKVRDataFile::IsOpen() const {
  const KVRFormatRow* row = FindFormatRow(m_id);
  return row != nullptr && row->openState != nullptr ? row->openState(*m_objects) : KVR_ERR_FORMAT_ID;
}

int CKVRDataFile::Read(CKVRMeasurement& measurement, const CKVRChannelList* selection,
                       const CKVRAsciiConfig* config) {
  const int state = IsOpen();
  if (state != 0) return state;
  return Guarded([&] { return ReadObject(measurement, selection, config); });
}

int CKVRDataFile::ReadObject(CKVRMeasurement& measurement, const CKVRChannelList* selection,
                             const CKVRAsciiConfig* config) {
  const KVRFormatRow* row = FindFormatRow(m_id);
  if (row == nullptr || row->read == nullptr) return KVR_ERR_FORMAT_ID;
  const int result = row->read(*m_objects, measurement, selection, config);
  if (result == 0 && !row->selectsByName) measurement.Channels.ApplySelection(selection);
  return result;
}

int CKVRDataFile::Write(CKVRMeasurement& measurement, const CKVRAsciiConfig* config) {
  const int state = IsOpen();
  if (state != 0) return state;
  return Guarded([&] { return WriteObject(measurement, config); });
}

int CKVRDataFile::WriteObject(CKVRMeasurement& measurement, const CKVRAsciiConfig* config) {
  const KVRFormatRow* row = FindFormatRow(m_id);
  if (row == nullptr || row->write == nullptr) return KVR_ERR_FORMAT_ID;  // DOUBLE and FLOAT are read only
  return row->write(*m_objects, measurement, config);
}

int CKVRDataFile::Close() {
  const int result = CloseObject();
  m_id = KVR_FORMAT_NONE;
  return result;
}

int CKVRDataFile::CloseObject() {
  // At most one object exists; rows that share it release it once, and the
  // first close error is kept.
  int result = 0;
  for (const KVRFormatRow& row : kRows) {
    const int r = row.close != nullptr ? row.close(*m_objects) : 0;
    if (result == 0) result = r;
  }
  return result;
}
