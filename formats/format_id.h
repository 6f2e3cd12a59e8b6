// KVRFormatId: the data-file format ids shared by the data-file handle and the
// destination keywords of the command line. UDB_LE and BBL have no keyword.
#pragma once

enum KVRFormatId : int {
  KVR_FORMAT_NONE = 0,
  KVR_FORMAT_OXD = 1,
  KVR_FORMAT_TQX = 2,  // OXD content under another extension
  KVR_FORMAT_ASCII = 3,
  KVR_FORMAT_FAMOS = 4,
  KVR_FORMAT_DASYLAB = 5,
  KVR_FORMAT_MATLAB = 6,
  KVR_FORMAT_UDB = 7,     // UDBF, written big-endian
  KVR_FORMAT_UDB_LE = 8,  // UDBF, written little-endian
  KVR_FORMAT_WAV = 9,
  KVR_FORMAT_DOUBLE = 10,  // headerless doubles, read only
  KVR_FORMAT_FLOAT = 11,   // headerless floats, read only
  KVR_FORMAT_BBL = 12,
  KVR_FORMAT_BMP = 13,
  KVR_FORMAT_GIF = 14,
  KVR_FORMAT_JPG = 15,
};
