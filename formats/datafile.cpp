#include "formats/datafile.h"

#include <cstring>
#include <type_traits>

#include "foundation/file.h"
#include "foundation/status.h"
#include "model/measurement.h"

// The format objects. A format joins the handle with its header here, its
// pointer in Objects and one line in each dispatch below (open for reading,
// open for writing, open state, read, write, close).
#include "formats/ascii/ascii_file.h"
#include "formats/bbl/bbl_file.h"
#include "formats/dasylab/dasylab_file.h"
#include "formats/famos/famos_file.h"
#include "formats/matlab/mat_file.h"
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

// An OXD read that skipped records of unknown kinds fails even when all else
// was read.
int OxdReadResult(int result, bool skippedUnknown) {
  return (result == 0 || result == KVR_ERR_NO_SETTINGS) && skippedUnknown ? KVR_ERR_UNKNOWN_RECORDS : result;
}

}  // namespace

CKVRDataFile::CKVRDataFile() : m_objects(std::make_unique<Objects>()) {}

CKVRDataFile::~CKVRDataFile() { Close(); }

int CKVRDataFile::OpenForRead(const CKVRString& path) {
  return Guarded([&] {
    CloseObject();
    const CKVRString prepared = PreparePath(path);
    const CKVRString ext = LastThreeUpper(prepared);
    KVRFormatId id;
    if (ext == "DAT" || ext == "RAW") {
      id = KVR_FORMAT_FAMOS;
    } else if (ext == "KVD" || ext == "OXD" || ext == "TQX") {
      id = KVR_FORMAT_OXD;
    } else if (ext == "WAV") {
      id = KVR_FORMAT_WAV;
    } else if (ext == "DDF" || ext == "DDB") {
      id = KVR_FORMAT_DASYLAB;
    } else if (ext == "MAT" || ext == "FIG") {
      id = KVR_FORMAT_MATLAB;
    } else if (ext == "DBL") {
      id = KVR_FORMAT_DOUBLE;
    } else if (ext == "FLT") {
      id = KVR_FORMAT_FLOAT;
    } else if (ext == "BBL") {
      id = KVR_FORMAT_BBL;
    } else if (IsImageFile(prepared)) {
      return KVR_ERR_IMAGE_SOURCE;
    } else {
      id = KVR_FORMAT_ASCII;
    }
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
  Objects& o = *m_objects;
  const auto openRead = [&](CKVRFile& file) { return file.Open(path, CKVRFile::kRead); };
  switch (id) {
    case KVR_FORMAT_FAMOS: return Create(o.famos, [&](CKVRFamosFile& f) { return f.OpenForRead(path); });
    case KVR_FORMAT_DOUBLE:
    case KVR_FORMAT_FLOAT: return Create(o.raw, openRead);
    case KVR_FORMAT_BBL: return Create(o.bbl, openRead);
    case KVR_FORMAT_OXD: return Create(o.oxd, [&](CKVROxdFile& f) { return f.OpenForRead(path); });
    case KVR_FORMAT_ASCII: return Create(o.ascii, [&](CKVRAsciiFile& f) { return f.OpenForRead(path); });
    case KVR_FORMAT_WAV: return Create(o.wav, [&](CKVRWavFile& f) { return f.OpenForRead(path); });
    case KVR_FORMAT_UDB: return Create(o.udbf, [&](CKVRUdbfFile& f) { return f.OpenForRead(path); });
    case KVR_FORMAT_MATLAB: return Create(o.mat, [&](CKVRMatFile& f) { return f.OpenForRead(path); });
    case KVR_FORMAT_DASYLAB:
      return Create(o.dasylab, [&](CKVRDasyLabFile& f) { return f.OpenForRead(path); });
    default: return KVR_ERR_FORMAT_ID;  // a format whose reader is not built in
  }
}

int CKVRDataFile::OpenForWrite(const CKVRString& path, KVRFormatId id) {
  return Guarded([&] {
    CloseObject();
    const CKVRString prepared = PreparePath(path);
    Objects& o = *m_objects;
    const auto openWrite = [&](CKVRFile& file) { return file.Open(prepared, CKVRFile::kWrite); };
    int result;
    switch (id) {
      case KVR_FORMAT_BBL: result = Create(o.bbl, openWrite); break;
      case KVR_FORMAT_FAMOS:
        result = Create(o.famos, [&](CKVRFamosFile& f) { return f.OpenForWrite(prepared); });
        break;
      case KVR_FORMAT_OXD:
      case KVR_FORMAT_TQX:
        result = Create(o.oxd, [&](CKVROxdFile& f) { return f.OpenForWrite(prepared); });
        break;
      case KVR_FORMAT_ASCII:
        result = Create(o.ascii, [&](CKVRAsciiFile& f) { return f.OpenForWrite(prepared); });
        break;
      case KVR_FORMAT_WAV:
        result = Create(o.wav, [&](CKVRWavFile& f) { return f.OpenForWrite(prepared); });
        break;
      case KVR_FORMAT_DASYLAB:
        result = Create(o.dasylab, [&](CKVRDasyLabFile& f) { return f.OpenForWrite(prepared); });
        break;
      case KVR_FORMAT_UDB:
      case KVR_FORMAT_UDB_LE:
        result = Create(o.udbf, [&](CKVRUdbfFile& f) {
          const int r = f.OpenForWrite(prepared);
          f.SetBigEndian(id == KVR_FORMAT_UDB);
          return r;
        });
        break;
      case KVR_FORMAT_MATLAB:
        result = Create(o.mat, [&](CKVRMatFile& f) { return f.OpenForWrite(prepared); });
        break;
      default: return KVR_ERR_FORMAT_ID;  // NONE, DOUBLE, FLOAT, the pictures, or no writer built in
    }
    // TQX files are OXD files under another extension.
    if (result == 0) m_id = id == KVR_FORMAT_TQX ? KVR_FORMAT_OXD : id;
    return result;
  });
}

bool CKVRDataFile::IsImageFile(const CKVRString& path) {
  const CKVRString ext = LastThreeUpper(path);
  KVRFormatId id;
  const char* signature;
  if (ext == "BMP") {
    id = KVR_FORMAT_BMP;
    signature = "BM";
  } else if (ext == "JPG") {
    id = KVR_FORMAT_JPG;
    signature = "\xFF\xD8";
  } else if (ext == "GIF") {
    id = KVR_FORMAT_GIF;
    signature = "GIF";
  } else {
    return false;
  }
  const int n = static_cast<int>(std::strlen(signature));
  CKVRFile file;  // closed when it goes
  if (file.Open(path, CKVRFile::kRead) != 0) return false;
  CKVRString head;
  file.ReadString(head, n);
  file.Close();
  if (head.GetLength() != n || std::memcmp(head.CStr(), signature, static_cast<size_t>(n)) != 0) return false;
  m_id = id;
  return true;
}

int CKVRDataFile::IsOpen() const {
  const Objects& o = *m_objects;
  switch (m_id) {
    case KVR_FORMAT_DOUBLE:
    case KVR_FORMAT_FLOAT: return OpenState(o.raw);
    case KVR_FORMAT_BBL: return OpenState(o.bbl);
    case KVR_FORMAT_OXD: return OpenState(o.oxd);
    case KVR_FORMAT_ASCII: return OpenState(o.ascii);
    case KVR_FORMAT_WAV: return OpenState(o.wav);
    case KVR_FORMAT_UDB:
    case KVR_FORMAT_UDB_LE: return OpenState(o.udbf);
    case KVR_FORMAT_FAMOS: return OpenState(o.famos);
    case KVR_FORMAT_MATLAB: return OpenState(o.mat);
    case KVR_FORMAT_DASYLAB: return OpenState(o.dasylab);
    default: return m_id >= KVR_FORMAT_OXD && m_id <= KVR_FORMAT_BBL ? KVR_ERR_NOT_OPEN : KVR_ERR_FORMAT_ID;
  }
}

int CKVRDataFile::Read(CKVRMeasurement& measurement, const CKVRChannelList* selection,
                       const CKVRAsciiConfig* config) {
  const int state = IsOpen();
  if (state != 0) return state;
  return Guarded([&] { return ReadObject(measurement, selection, config); });
}

int CKVRDataFile::ReadObject(CKVRMeasurement& measurement, const CKVRChannelList* selection,
                             const CKVRAsciiConfig* config) {
  (void)config;
  Objects& o = *m_objects;
  // OXD and UDBF readers keep the selected channels by name themselves and
  // return here; every other reader's channels are selected by position.
  int result;
  switch (m_id) {
    case KVR_FORMAT_DOUBLE: result = o.raw->ReadDoubles(measurement); break;
    case KVR_FORMAT_FLOAT: result = o.raw->ReadFloats(measurement); break;
    case KVR_FORMAT_BBL: result = o.bbl->Read(measurement); break;
    case KVR_FORMAT_WAV: result = o.wav->Read(measurement); break;
    case KVR_FORMAT_FAMOS: result = o.famos->Read(measurement); break;
    case KVR_FORMAT_MATLAB: result = o.mat->Read(measurement); break;
    case KVR_FORMAT_OXD: {
      bool unknown = false;
      const int r = o.oxd->Read(measurement, selection, &unknown);
      return OxdReadResult(r, unknown);
    }
    case KVR_FORMAT_ASCII: result = o.ascii->Read(measurement, config); break;
    case KVR_FORMAT_UDB: return o.udbf->Read(measurement, selection);
    case KVR_FORMAT_DASYLAB: result = o.dasylab->Read(measurement); break;
    default: return KVR_ERR_FORMAT_ID;
  }
  if (result == 0) measurement.Channels.ApplySelection(selection);
  return result;
}

int CKVRDataFile::Write(CKVRMeasurement& measurement, const CKVRAsciiConfig* config) {
  const int state = IsOpen();
  if (state != 0) return state;
  return Guarded([&] { return WriteObject(measurement, config); });
}

int CKVRDataFile::WriteObject(CKVRMeasurement& measurement, const CKVRAsciiConfig* config) {
  (void)config;
  Objects& o = *m_objects;
  switch (m_id) {
    case KVR_FORMAT_BBL: return o.bbl->Write(measurement);
    case KVR_FORMAT_OXD: return o.oxd->Write(measurement, true);
    case KVR_FORMAT_ASCII:
      return config ? o.ascii->Write(measurement, *config, nullptr) : o.ascii->WriteWithDefaults(measurement);
    case KVR_FORMAT_WAV: return o.wav->Write(measurement);
    case KVR_FORMAT_UDB:
    case KVR_FORMAT_UDB_LE: return o.udbf->Write(measurement);
    case KVR_FORMAT_MATLAB: return o.mat->Write(measurement);
    case KVR_FORMAT_DASYLAB: return o.dasylab->Write(measurement);
    case KVR_FORMAT_FAMOS: return o.famos->Write(measurement);
    default: return KVR_ERR_FORMAT_ID;  // DOUBLE and FLOAT are read only
  }
}

int CKVRDataFile::Close() {
  const int result = CloseObject();
  m_id = KVR_FORMAT_NONE;
  return result;
}

int CKVRDataFile::CloseObject() {
  Objects& o = *m_objects;
  // At most one slot is set; the first close error is kept.
  int result = 0;
  const auto keep = [&result](int r) {
    if (result == 0) result = r;
  };
  keep(Release(o.raw));
  keep(Release(o.bbl));
  keep(Release(o.oxd));
  keep(Release(o.ascii));
  keep(Release(o.wav));
  keep(Release(o.udbf));
  keep(Release(o.famos));
  keep(Release(o.mat));
  keep(Release(o.dasylab));
  return result;
}
