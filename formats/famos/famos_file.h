// CKVRFamosFile: FAMOS measurement files, read in versions 1 and 2 and
// written in version 2.
//
// A FAMOS file is a sequence of keys "|XX,version,length,fields;" with the
// samples in binary, little-endian, inside |CS keys. The reader finds keys by
// their '|', indexes the positions of the channel, component, buffer and data
// keys once per open file, and reads each channel from there; the writer puts
// one group key per channel group, a run of keys per channel, one |CS key
// with every sample and one |CT key per text property.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/file.h"
#include "foundation/kvrstring.h"
#include "foundation/timestamp.h"

class CKVRChannel;
class CKVRChannelList;
class CKVRMeasurement;
class CKVRPropertyList;

class CKVRFamosFile {
 public:
  CKVRFamosFile();
  ~CKVRFamosFile();
  CKVRFamosFile(const CKVRFamosFile&) = delete;
  CKVRFamosFile& operator=(const CKVRFamosFile&) = delete;

  // ---- Entry operations ----------------------------------------------------
  // 0, the stream's open error, or KVR_ERR_NOT_FAMOS (file closed) when the
  // file does not begin with "|CF," and '1' or '2'.
  int OpenForRead(const CKVRString& path);
  // Version 2; 0 or the stream's open error.
  int OpenForWrite(const CKVRString& path);
  // 0, or KVR_ERR_FILE_IO when written bytes could not be flushed.
  int Close();
  bool IsOpen() const noexcept { return m_file.IsOpen(); }
  // Texts, then channels, then the source path.
  int Read(CKVRMeasurement& measurement);
  // Channels, then texts; every written channel takes the file's path and the
  // storage type chosen for it. KVR_ERR_FILE_IO when a write failed.
  int Write(CKVRMeasurement& measurement);

  // ---- Reading -------------------------------------------------------------
  int ReadTexts(CKVRPropertyList& properties);
  int ReadChannels(CKVRChannelList& list, bool keep);
  int ReadChannel(CKVRChannel& channel, uint32_t index);
  int IndexKeys();
  int GetVersion() const noexcept { return m_version; }

  // ---- Writing -------------------------------------------------------------
  int WriteChannels(CKVRChannelList& list);
  int WriteTexts(const CKVRPropertyList& properties);
  void WriteTextKey(int32_t group, const CKVRString& name, const CKVRString& text, const CKVRString& comment);
  static CKVRString MakeSafeName(const CKVRString& name);

  // ---- Key grammar (public for the tests of the field rules) ---------------
  int ReadVersion();
  int SkipToNextKey();
  int ReadKeyName();
  void ReadIntField(int32_t& out);
  void ReadRealField(double& out);
  // A text of the given length; the separator behind it is consumed. With
  // upToLength the text also ends at ',' or ';' (fields whose length is only
  // a maximum). At most keep characters are kept; the rest is passed.
  void ReadStringField(CKVRString& out, int32_t length, bool upToLength = false, int32_t keep = INT32_MAX);
  CKVRString GetCurrentKey() const { return m_key; }
  // For tests and the fuzz target: read from bytes held in memory.
  int OpenMemoryForRead(const void* data, size_t size, const CKVRString& path);

  // Largest group index and buffer reference kept from a file.
  static constexpr int32_t kMaxIndex = 65535;
  // Longest unit kept. Several channels may read the keys of one channel
  // group (or one x component) of a damaged file; a unit of megabytes would
  // then be read and copied once per channel.
  static constexpr int32_t kMaxUnitLength = 4096;
  // Most channels a digital word is split into (bits 0 to 15).
  static constexpr int kMaxBitParts = 16;

  // One component's keys: |CC, |CP and |CR.
  struct Component {
    int32_t index = 0;
    int32_t digital = 1;  // 1 analog, else digital
    int32_t bufferRef = -1;
    int32_t bytes = 0;
    int32_t format = 0;
    int32_t bits = 0;
    int32_t mask = 0;
    int32_t offset = 0;
    int32_t directCount = 0;
    int32_t distance = 0;
    int32_t transform = 0;
    double factor = 1.0;
    double scaleOffset = 0.0;
    CKVRString unit;
  };
  // One |Cb key.
  struct Buffer {
    int32_t count = 0;
    int32_t dataKey = 0;
    int32_t offset = 0;
    int32_t firstOffset = 0;
    int32_t filled = 0;
    double x0 = 0.0;
    double addTime = 0.0;
  };

 private:
  void ResetKeyIndex();
  int NextKey();
  int FindKey(const char* name);
  void SkipBytes(int n);
  bool ReadChar(char& c);
  void SkipToSeparator();
  void ReadFieldText(char* buffer, int& length);
  int PassOverKey();
  int JumpOverDataKey();
  int SeekTo(int64_t position);
  int SeekDataKey(int32_t index, int32_t skip);

  struct ChannelState;
  int ReadChannelV1(CKVRChannel& channel, uint32_t index);
  int ReadChannelV2(CKVRChannel& channel, uint32_t index);
  int ReadSingleValue(CKVRChannel& channel, uint32_t index);
  int ReadDateKey(ChannelState& state);
  int ReadXKey(ChannelState& state);
  int ReadComponent(int32_t position, Component& component, ChannelState& state);
  int ReadBuffer(const Component& component, Buffer& buffer);
  int ReadSamples(CKVRChannel& channel, const Component& component, uint32_t n, bool scaleFloats);
  int ReadStrided(CKVRChannel& channel, const Component& component, const Buffer& buffer, bool asX);
  int ReadXValues(CKVRChannel& channel, const Component& component, uint32_t n);
  void SplitSharedBuffer(CKVRChannelList& list, const std::vector<uint32_t>& channels);
  void SplitDigitalChannels(CKVRChannelList& list, uint32_t first);

  int WriteKey(const char* name, const CKVRString& fields);
  void WriteLiteral(const char* text);

  CKVRFile m_file;
  CKVRString m_path;  // the open file's path, also for a file read from memory
  CKVRString m_key;
  bool m_keysIndexed = false;
  int16_t m_version = 0;
  bool m_bufferShared = false;
  int64_t m_size = 0;
  bool m_joinsSplit = false;  // the channel read last left its samples to the split
  std::vector<int32_t> m_channelKeys;
  std::vector<int32_t> m_secondComponents;
  std::vector<int32_t> m_firstComponents;
  std::vector<int32_t> m_buffers;
  std::vector<int32_t> m_dataKeys;
  // Where the samples of each data key index begin (the first key of an
  // index wins), made on the first lookup so that every channel finds its
  // data without reading the data keys again.
  bool m_dataStartsMade = false;
  int64_t m_firstDataStart = -1;
  std::unordered_map<int32_t, int64_t> m_dataStarts;
  std::vector<int32_t> m_channelsBefore;
  std::vector<CKVRString> m_groups;
  uint32_t m_v1Channels = 0;
};
