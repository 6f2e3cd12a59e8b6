#include "app/convert.h"

#include "foundation/status.h"

// Stand-ins until the readers and the conversion land: they report that the
// operation is not supported and touch nothing.

int ConvertFile(const CKVRString&, const CKVRString&, KVRFormatId, const CKVRString&,
                const CKVRPropertyList&, const CKVRChannelList&, int, int) {
  return KVR_ERR_FORMAT_ID;
}

int ConvertDirectory(const CKVRString&, const CKVRString&, KVRFormatId, const CKVRString&,
                     const CKVRPropertyList&, const CKVRChannelList&, int, int) {
  return 0;
}

int ReadAsciiConfiguration(const CKVRString&, CKVRPropertyList&) { return KVR_ERR_FORMAT_ID; }

int ReadChannelSelection(const CKVRString&, CKVRChannelList&) { return KVR_ERR_FORMAT_ID; }
