// CKVRChannel: one measured signal. Samples are doubles in one contiguous
// array, each with a flag byte (0 valid, anything else a gap), placed along an
// x axis in one of three storage forms (KVRXMode).
//
// Storage: Values, X (explicit-x form only) and Flags are owned, contiguous
// arrays of Capacity entries. The flag array exists only once a gap has been
// stored; until then every sample is valid and FlagData() is null. Readers use
// the append operations; writers walk the arrays through ValueData(),
// XData() and FlagData() or through GetX/GetValue/GetFlag.
//
// Index-range arguments take (-1, -1) for the whole channel; each operation
// says whether its range is inclusive or half-open. x values are seconds from
// StartTime wherever date-times and x values meet.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/kvrstring.h"
#include "foundation/sample_decoder.h"
#include "foundation/semaphore.h"
#include "foundation/timestamp.h"

class CKVRFile;
struct CKVRDoubleRect;

// Storage form of a channel (held as an int32 so that a stored value outside
// 0..2 can be carried and refused by the writers).
using KVRXMode = int32_t;
inline constexpr KVRXMode KVR_XMODE_EQUIDISTANT = 0;  // x = XOffset + Interval * i
inline constexpr KVRXMode KVR_XMODE_EXPLICIT = 1;     // x = X[i]
inline constexpr KVRXMode KVR_XMODE_MATRIX = 2;       // rows of MatrixColumns cells

// Sample coding found in or chosen for a file.
using KVRSampleType = int32_t;
inline constexpr KVRSampleType KVR_SAMPLE_DIGITAL = 0;
inline constexpr KVRSampleType KVR_SAMPLE_INT8 = 1;
inline constexpr KVRSampleType KVR_SAMPLE_INT16 = 2;
inline constexpr KVRSampleType KVR_SAMPLE_INT32 = 3;
inline constexpr KVRSampleType KVR_SAMPLE_FLOAT = 4;
inline constexpr KVRSampleType KVR_SAMPLE_DOUBLE = 5;
inline constexpr KVRSampleType KVR_SAMPLE_OTHER8 = 6;

// The whole-channel marker of index arguments.
inline constexpr uint32_t KVR_ALL = 0xFFFFFFFFu;

class CKVRChannel {
 public:
  CKVRChannel();
  CKVRChannel(const CKVRChannel& other);             // deep copy with its own lock
  CKVRChannel& operator=(const CKVRChannel& other);  // Assign
  ~CKVRChannel();

  // ---- Lifecycle and copying ---------------------------------------------
  // Every scalar to its default, strings empty (XUnit "s"), StartTime now at
  // whole seconds, texts emptied; LinkTemplate and the arrays stay.
  void SetDefaults();
  void ClearData(bool freeArrays, bool clearTexts);
  void Reset();  // ClearData(true, true), then SetDefaults
  // Deep copy of header, samples and texts; a channel assigned to itself is
  // unchanged. The lock and TempFilePath are the channel's own.
  void Assign(const CKVRChannel& src);
  // As Assign, but the samples and texts move over instead of being copied:
  // src keeps its header and is left without samples.
  void AssignTaking(CKVRChannel& src);
  // The header alone: no samples, no texts.
  void AssignHeader(const CKVRChannel& src);
  void AssignTextValues(const CKVRChannel& src);

  // ---- Accessors -----------------------------------------------------------
  CKVRString GetName() const { return Name; }
  CKVRString GetGroup() const { return Group; }
  CKVRString GetComment() const { return Comment; }
  CKVRString GetUnit() const { return Unit; }
  CKVRString GetXUnit() const { return XUnit; }
  CKVRString GetDisplayName() const { return DisplayName; }
  CKVRString GetFilePath() const { return FilePath; }
  CKVRString GetTempFilePath() const { return TempFilePath; }
  CKVRString GetMatrixYUnit() const { return MatrixYUnit; }
  CKVRTimeStamp GetStartTime() const { return StartTime; }
  void SetStartTime(const CKVRTimeStamp& t) { StartTime = t; }
  uint32_t GetMatrixColumns() const { return XMode == KVR_XMODE_MATRIX ? MatrixColumns : 0; }
  bool IsSortedByX() const {
    return XMode == KVR_XMODE_EQUIDISTANT || (XMode == KVR_XMODE_EXPLICIT && XAscending);
  }

  // Raw array access. ValueData() and XData() are null without storage;
  // FlagData() is null while no gap was ever stored (every sample valid).
  const double* ValueData() const { return values_; }
  double* ValueData() { return values_; }
  const double* XData() const { return x_; }
  const uint8_t* FlagData() const { return flags_; }
  // Unchecked per-sample tests for i < Length.
  bool IsGapAt(uint32_t i) const { return flags_ && flags_[i] != 0; }
  uint8_t FlagAt(uint32_t i) const { return flags_ ? flags_[i] : 0; }

  // ---- Capacity ------------------------------------------------------------
  void SetXMode(KVRXMode mode);  // only while Capacity is 0
  void SetGrowStep(uint32_t n);  // ignored for n <= 1
  // Reallocates to n entries, keeping the first min(n, Length) samples.
  // Throws std::bad_alloc when memory runs out; the channel is then left
  // empty (no samples, no storage).
  void SetCapacity(uint32_t n);
  void Grow() { SetCapacity(AddCapped(Capacity, GrowStep)); }
  void Reserve(uint32_t n);

  // ---- Appending -----------------------------------------------------------
  // Ignored when the channel is not equidistant and onlyIfEquidistant is 1.
  // X is not extended.
  void AppendValue(double value, uint8_t flag = 0, int onlyIfEquidistant = 0) {
    if (XMode != KVR_XMODE_EQUIDISTANT && onlyIfEquidistant == 1) return;
    if (Length == Capacity) Grow();
    values_[Length] = value;
    if (flags_) {
      flags_[Length] = flag;
      if (flag) HasGaps = true;
    } else if (flag) {
      StoreFirstGap(Length, flag);
    }
    ++Length;
  }
  // Appends a pair; an equidistant channel turns explicit-x when x leaves its
  // grid (its gap samples are then dropped). A gap (flag not 0) is kept only
  // on an equidistant channel's grid: explicit-x channels carry no gaps.
  void AppendXY(double x, double value, uint8_t flag = 0);
  // n samples of value with flag. A run longer than limit (the most samples
  // the caller's input can stand for) or one that would pass the 32-bit
  // length is refused with KVR_ERR_END_OF_DATA before anything is allocated.
  int AppendRepeated(double value, uint8_t flag, uint32_t n, uint64_t limit = 0xFFFFFFFFu);

  // Raw sample readers: n items from the stream, value = offset + factor * raw
  // (the raw number itself for factor 1 and offset 0), flag 0. A count that
  // the rest of the stream cannot hold is cut to what it holds, the rest of
  // the stream is consumed, and KVR_ERR_END_OF_DATA comes back; the samples
  // converted stay appended. Multi-byte items are little-endian.
  int AppendUInt8Samples(CKVRFile& file, uint32_t n, double factor, double offset);
  int AppendInt8Samples(CKVRFile& file, uint32_t n, double factor, double offset);
  int AppendUInt16Samples(CKVRFile& file, uint32_t n, double factor, double offset);
  int AppendInt16Samples(CKVRFile& file, uint32_t n, double factor, double offset);
  int AppendUInt32Samples(CKVRFile& file, uint32_t n, double factor, double offset);
  int AppendInt32Samples(CKVRFile& file, uint32_t n, double factor, double offset);
  int AppendFloatSamples(CKVRFile& file, uint32_t n, double factor, double offset);
  int AppendDoubleSamples(CKVRFile& file, uint32_t n, double factor, double offset);
  // The same for items of any type and byte order, decoded as the decoder says.
  int AppendItems(CKVRFile& file, uint32_t n, const sample_decoder::Decoder& decoder);
  // n items at src, stride bytes apart, decoded onto the end of the values
  // with flag 0; the arrays grow by the readers' rule.
  void AppendDecoded(const sample_decoder::Decoder& decoder, const uint8_t* src, size_t stride, uint32_t n);
  // n items of bits bits (1..32, else KVR_ERR_DATA_DAMAGED), most significant
  // bit first. In delta mode first is appended before the items and each item
  // adds (r - bias) to a running 32-bit sum. A short stream appends nothing
  // and gives KVR_ERR_END_OF_DATA.
  int AppendPackedSamples(CKVRFile& file, uint32_t n, int8_t bits, double factor, double offset, bool delta,
                          double first);

  void SetX(uint32_t index, double x);  // explicit x, index < Length
  void FillX(double x);
  void SetValue(uint32_t index, double value) {
    if (index < Length) values_[index] = value;
  }
  // Turns an equidistant channel into explicit x (gap samples dropped); every
  // x is shifted by shift.
  void ConvertToExplicitX(double shift);

  // ---- Text channels -------------------------------------------------------
  uint32_t AddTextValue(const CKVRString& text, bool searchAll);
  // Indices from kMaxTextIndex on are ignored: no list of texts that large
  // can come from a file, and filling up to it would exhaust memory.
  static constexpr uint32_t kMaxTextIndex = 1u << 24;
  void SetTextValue(uint32_t index, const CKVRString& text);
  CKVRString GetTextValue(uint32_t index) const;
  CKVRString GetLinkText(uint32_t index) const;
  bool IsTextIndex(double value) const;
  CKVRString GetTextAtValue(double value) const;
  CKVRString GetLinkLabel() const;

  // ---- Lock ----------------------------------------------------------------
  // Not recursive: a second Lock from the same thread waits for the time-out.
  int Lock();    // 0, or KVR_ERR_LOCK_TIMEOUT after 30000 ms
  int Unlock();  // 0, or KVR_ERR_SEMAPHORE

  // ---- Samples (read-only) -------------------------------------------------
  // Indices are clamped to the channel (a negative one, as a signed number,
  // to 0); an empty channel gives 0.
  double GetX(uint32_t index) const {
    if (Length == 0) return 0.0;
    const uint32_t i = Clamped(index);
    if (XMode == KVR_XMODE_EXPLICIT) return x_ ? x_[i] : 0.0;
    return XOffset + Interval * i;
  }
  double GetValue(uint32_t index) const {  // 0 for a gap
    if (Length == 0) return 0.0;
    const uint32_t i = Clamped(index);
    return IsGapAt(i) ? 0.0 : values_[i];
  }
  uint8_t GetFlag(uint32_t index) const { return Length ? FlagAt(Clamped(index)) : 0; }
  double GetLastValue() const { return Length ? values_[Length - 1] : 0.0; }
  double GetMinX() const;
  double GetMaxX() const;
  double GetFirstX() const;
  double GetLastX() const;
  CKVRTimeStamp GetFirstSampleTime() const;
  double GetSmallestStep() const;
  void GetStepRange(double& smallest, double& largest) const;
  double GetSampleStep() const;
  uint32_t CountValid() const;
  uint32_t FindNextGap(uint32_t pos) const;
  uint32_t FindNextValid(uint32_t pos) const;
  double GetMeanValue() const;
  double GetMinValue(uint32_t start, uint32_t end) const;  // inclusive
  double GetMaxValue(uint32_t start, uint32_t end) const;  // inclusive
  double GetXOfMaximum() const;
  double GetXAtValue(double v) const;
  double GetXAtValueInRange(double defaultX, double v, uint32_t start, uint32_t end) const;
  bool IsValuesAscending() const;
  bool IsValuesStrictlyAscending() const;
  bool IsDigital() const;
  bool IntersectsRect(const CKVRDoubleRect& rect) const;
  bool HasEqualXAxis(const CKVRChannel& other, double tolerance) const;
  bool GetDominantStep(double& step, double relativeTolerance) const;

  // ---- Searches ------------------------------------------------------------
  uint32_t FindNearestIndex(double x) const;
  uint32_t FindIndexAtOrBefore(double x) const;
  uint32_t FindIndexAtOrBeforeTime(const CKVRTimeStamp& t) const;
  uint32_t FindIndexAtOrAfter(double x) const;
  bool FindSampleAtX(double x, double tolerance, uint32_t& index) const;
  bool FindSampleAtTime(const CKVRTimeStamp& t, double tolerance, uint32_t& index) const;

  // ---- Values at x and ranges ---------------------------------------------
  double GetValueAtX(double x, bool noInterpolation, bool zeroOutside) const;
  double GetValueAtTime(const CKVRTimeStamp& t, bool noInterpolation) const;
  // Half-open range start .. end - 1; (-1, -1) is the whole channel.
  void GetValueRange(double& min, double& max, bool positiveOnly, uint32_t start = KVR_ALL,
                     uint32_t end = KVR_ALL) const;
  bool GetInterpolatedRange(double x1, double x2, double& min, double& max) const;
  bool GetRangeBetween(double x1, double x2, double& min, double& max) const;
  bool GetRangeFromZeroBetween(double x1, double x2, double& min, double& max) const;
  bool GetIndexRangeBetween(double x1, double x2, uint32_t& first, uint32_t& last) const;
  bool HasSamplesBetween(double x1, double x2) const;
  // Half-open range; (0, 0) is the whole channel. Without a valid sample
  // min is 1e300, max -1e300 and the mean 0.
  void GetStatistics(double& min, double& max, double& mean, double& deviation, double& xOfMin,
                     double& xOfMax, uint32_t start = 0, uint32_t end = 0) const;

  // ---- Cached flags --------------------------------------------------------
  void UpdateAscending();
  void UpdateHasGaps();

  // ---- Quantisation and equidistance ---------------------------------------
  // Ranges are half-open, start < end.
  bool AnalyseValueQuantisation(double& step, double& min, uint32_t& count, uint32_t start,
                                uint32_t end) const;
  bool AnalyseXQuantisation(double& step, double& min, uint32_t& count, uint32_t start, uint32_t end) const;
  bool AnalyseValueDeltaQuantisation(double& step, double& min, uint32_t& count, uint32_t start,
                                     uint32_t end) const;
  bool AnalyseXDeltaQuantisation(double& step, double& min, uint32_t& count, uint32_t start,
                                 uint32_t end) const;
  // The outcome of one analysis: its result and outputs.
  struct Quantisation {
    bool ok = false;
    double step = 0.0, min = 0.0;
    uint32_t count = 0;
  };
  // The analyses that choose the coding of a run of values [start, end):
  // the level analysis of each of the `blocks` blocks (block j covers
  // [blockStarts[j], blockStarts[j + 1]), the last ending at end), of the
  // whole run, and the delta analysis of the whole run. Each outcome equals
  // that of its own call; they share one statistics pass.
  void AnalyseValueRun(uint32_t start, uint32_t end, const uint32_t* blockStarts, uint32_t blocks,
                       Quantisation* blockResults, Quantisation& plain, Quantisation& delta) const;
  bool GetMeanStep(double& step) const;
  uint32_t CountSteps(double step, uint32_t limit, double relativeTolerance) const;
  // Returns 0, or KVR_ERR_EQUIDISTANT_SIZE (channel unchanged) when a forced
  // resampling would make more than max(16 * Length, 2^24) samples.
  int ConvertToEquidistant(bool force, bool noInterpolation);
  void DetectEquidistant();
  // Returns 0, or KVR_ERR_EQUIDISTANT_SIZE (channel unchanged) when the step
  // would make more samples than the bound above.
  int Resample(double step, bool noInterpolation);
  // The largest number of samples an equidistant form made by resampling may
  // have.
  uint64_t MaxResampledLength() const;

  // ---- Matrix lookups ------------------------------------------------------
  bool GetMatrixColumnRange(double x1, double x2, uint32_t& first, uint32_t& last) const;
  bool GetMatrixRowRange(double y1, double y2, uint32_t& first, uint32_t& last) const;
  double GetMatrixYOrigin() const;
  double GetMatrixYEnd() const;
  // Inclusive ranges; -1 as both ends of a pair is every column (row).
  double GetMatrixBlockMin(int32_t columnStart, int32_t columnEnd, int32_t rowStart, int32_t rowEnd) const;
  double GetMatrixBlockMax(int32_t columnStart, int32_t columnEnd, int32_t rowStart, int32_t rowEnd) const;
  // Bilinear value; points outside the matrix take the nearest cells.
  double GetMatrixValueAt(double x, double y) const;
  double GetMatrixMaxAlongX(uint32_t columnStart, uint32_t columnEnd, double y) const;
  double GetMatrixMaxAlongY(double x, uint32_t rowStart, uint32_t rowEnd) const;
  // Number of whole rows; 0 for no columns or fewer samples than one row.
  uint32_t GetMatrixRows() const;

  // ---- Arithmetic and derived channels ------------------------------------
  void OffsetValues(double c);
  void ScaleValues(double f);
  void ReverseSamples();  // the values only; XOffset negated
  double ShiftOrigin(double dx, bool offsetOnly);
  double Crop(uint32_t start, uint32_t end, bool offsetOnly);
  void AverageBlocks(uint32_t n);
  void AverageBlocksDigital(uint32_t n);
  void AssignDifferences(const CKVRChannel& src);
  void AssignCumulativeSum(const CKVRChannel& src);
  void AssignChangeIndex(const CKVRChannel& src);
  void AssignXY(const CKVRChannel& xSource, const CKVRChannel& ySource);
  void SplitXY(CKVRChannel& xOut, CKVRChannel& yOut) const;
  void MakeIndexRamp(uint32_t n, double interval);
  void MergeValues(const CKVRChannel& other, double tolerance);
  void RebuildTextValues();

  // ---- Fields, in declaration order ---------------------------------------
  KVRXMode XMode = KVR_XMODE_EQUIDISTANT;
  uint16_t StorageType = KVR_SAMPLE_DOUBLE;
  int16_t SourceType = KVR_SAMPLE_DOUBLE;
  CKVRString Name;
  CKVRString Group;
  CKVRString Comment;
  CKVRString DisplayName;
  CKVRString FilePath;
  CKVRString TempFilePath;
  int32_t Id = -1;
  CKVRString XUnit;
  CKVRString Unit;
  CKVRString MatrixYUnit;
  uint32_t Length = 0;
  uint32_t Capacity = 0;
  uint32_t GrowStep = 1000;
  CKVRTimeStamp StartTime;
  double Interval = 1.0;
  double XOffset = 0.0;
  bool XAscending = true;
  bool HasGaps = false;
  int32_t Color = -1;
  bool IsText = false;
  bool Selected = false;
  CKVRString LinkTemplate;
  std::vector<CKVRString> TextValues;
  uint32_t MatrixColumns = 0;
  double MatrixYOrigin = 0.0;
  double MatrixYStep = 1.0;
  bool MatrixRgb = false;

 private:
  static uint32_t AddCapped(uint32_t a, uint32_t b) { return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b; }
  void StoreFirstGap(uint32_t index, uint8_t flag);  // allocates the flag array
  void EnsureFlags();
  uint32_t CountValidFlags() const;
  void FreeArrays();
  void MakeRoomFor(uint32_t n);  // the readers' growth rule
  // Takes over arrays of exactly `count` entries (null for none).
  void AdoptArrays(double* values, uint8_t* flags, double* x, uint32_t count);
  bool AnalyseLevels(const double* a, double& step, double& min, uint32_t& count, uint32_t start,
                     uint32_t end) const;
  bool AnalyseDeltas(const double* a, double& step, double& min, uint32_t& count, uint32_t start,
                     uint32_t end) const;
  double SecondsFromStart(const CKVRTimeStamp& t) const;
  uint32_t Clamped(uint32_t index) const {
    if (static_cast<int32_t>(index) < 0) return 0;
    return index >= Length ? Length - 1 : index;
  }

  double* values_ = nullptr;  // Capacity entries (model/sample_storage.h)
  double* x_ = nullptr;       // Capacity entries, explicit-x form only
  uint8_t* flags_ = nullptr;  // Capacity entries once a gap was stored
  HANDLE lock_ = nullptr;     // the channel lock (count 1, maximum 1)
};

// A key of a channel's name and group for hash tables: the name's length
// comes first, so that no other name and group run into the same key.
std::string KVRNameGroupKey(const CKVRString& name, const CKVRString& group);
