// CKVRAsciiFile: the ASCII measurement file. Reading loads the file's first
// lines into memory and takes its structure from them (line end, header
// length, field separator, @-directives, layout, date and time columns); the
// data lines after them are parsed block by block as they are read;
// writing puts a measurement's channels into one of six layouts, one row per
// instant of a common time base, every line ending with "\r\n".
//
// The reader parses cells in place from the loaded blocks; the writers format
// into one reused buffer that goes to the file in large blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file.h"
#include "foundation/kvrstring.h"
#include "foundation/membuffer.h"
#include "foundation/timestamp.h"
#include "formats/ascii/ascii_config.h"

class CKVRChannel;
class CKVRChannelList;
class CKVRMeasurement;
class CKVRPropertyList;

class CKVRAsciiFile {
 public:
  CKVRAsciiFile();
  ~CKVRAsciiFile();
  CKVRAsciiFile(const CKVRAsciiFile&) = delete;
  CKVRAsciiFile& operator=(const CKVRAsciiFile&) = delete;

  // ---- Lifecycle -----------------------------------------------------------
  // Frees the text and restores the detection results; the disk file opened
  // for writing and the last-write time stay.
  void ResetDetection();
  // Opens the file and loads its first block: 0, KVR_ERR_FILE_OPEN, or
  // KVR_ERR_FILE_IO when it is too large for the reader. The detection loads
  // the lines it scans; a read pass reads the data lines after them block by
  // block. Text behind a UTF-16 byte-order mark is loaded whole and reduced
  // to 8 bits (units above 255 dropped); a file without one whose first 4 KB
  // hold a NUL byte is no text, and every read pass refuses it with
  // KVR_ERR_NO_DATA.
  int OpenForRead(const CKVRString& path);
  int OpenForWrite(const CKVRString& path);  // 0 or KVR_ERR_FILE_OPEN
  // Closes the disk file and resets: 0, or KVR_ERR_FILE_IO when the written
  // text did not reach the file.
  int Close();
  bool IsOpen() const { return file.IsOpen() || size > 0; }

  // ---- Scanners over the loaded lines ----------------------------------------
  // They run over the lines loaded so far: the lines the detection scans, or
  // the whole text once it is loaded.
  // Lines end at LF, and a CR before it is no part of the line, whatever line
  // end the detection found: files that mix LF and CR LF read alike.
  // One line without its line end; KVR_ERR_END_OF_DATA once the text is used
  // up (the last line comes with it).
  int ReadLine(CKVRString& out);
  // One cell up to the separator or the line end; endOfLine is set at a line
  // end and at the end of the text, which also gives KVR_ERR_END_OF_DATA (the
  // cell read so far stays in out).
  int ReadField(CKVRString& out, bool& endOfLine);

  // ---- Detection -------------------------------------------------------------
  // The counts of one scanned line; distance tells how much the line after
  // it differs.
  struct LineStats {
    int length = 0;
    int letters = 0;
    int digits = 0;
    int tabs = 0;
    int blanks = 0;
    int points = 0;
    int commas = 0;
    int semicolons = 0;
    int ats = 0;
    double distance = 0.0;
  };
  // Line end, directives, line statistics, layout (when 0 is given), header
  // length and separator: 0 or KVR_ERR_NO_DATA.
  int DetectStructure(int& layout, const CKVRAsciiConfig* config);
  void DetectLayout(int& layout);

  // ---- Cell helpers ----------------------------------------------------------
  static bool IsBlankCell(const CKVRString& text);
  static bool IsBlankCell(const char* s, size_t n);
  // A decimal number (',' read as '.', quotes and blanks removed, thousands
  // points dropped, TRUE and FALSE, NAN and INF); out holds the converted
  // prefix.
  static bool ParseNumber(const CKVRString& text, double& out);
  static bool ParseNumber(const char* s, size_t n, double& out);
  // A plain decimal number at the front of [s, end) that converts exactly in
  // one step (at most 19 significant digits, a power of ten up to 22): true
  // with the value and the end of the number. Anything else is left to
  // ParseNumber.
  static bool ScanPlainNumber(const char* s, const char* end, double& out, const char*& stop);
  static void SplitNameUnit(const CKVRString& text, CKVRString& name, CKVRString& unit);
  static void StripBrackets(CKVRString& text);

  // ---- Reader ----------------------------------------------------------------
  int Read(CKVRMeasurement& measurement, const CKVRAsciiConfig* config);
  int ReadChannels(CKVRChannelList& channels, const CKVRAsciiConfig* config);
  int ReadParameters(CKVRPropertyList& properties, const CKVRAsciiConfig* config);

  // ---- Date and time columns -------------------------------------------------
  // Appends the numbers of one text to the part columns at x, from the part
  // index on (at most 10 part columns).
  static void NumbersFromText(const char* s, size_t n, CKVRChannelList& parts, double x, int& partIndex);
  static void NumbersFromText(const CKVRString& text, CKVRChannelList& parts, double x, int& partIndex) {
    NumbersFromText(text.CStr(), static_cast<size_t>(text.GetLength()), parts, x, partIndex);
  }
  // The numbers of a text as NumbersFromText takes them, into numbers (room
  // for 10): their count.
  static int TextNumbers(const char* s, size_t n, double* numbers);
  static void AppendParts(const double* numbers, int count, CKVRChannelList& parts, double x, int& partIndex);
  // The character after each run of digits (0 for the end), at most 11.
  static void DateSeparators(const CKVRString& text, std::vector<char>& separators);
  // Assigns year, month, day, hour, minute and second to the part columns
  // and makes the time channel: seconds since the first row at the rows' x,
  // the first row's date-time as its start time. Always 0.
  int BuildTimeChannel(const CKVRChannelList& parts, CKVRChannel& time, const CKVRString& sampleText,
                       int layout, int dateOrder) const;
  static void FixTwoDigitYears(CKVRChannel& years, double largest);

  // ---- Writers ---------------------------------------------------------------
  int Write(const CKVRMeasurement& measurement, const CKVRAsciiConfig& config, const CKVRChannel* xChannel);
  int WriteChannels(const CKVRChannelList& channels, const CKVRAsciiConfig& config,
                    const CKVRChannel* xChannel);
  int WriteWithDefaults(const CKVRMeasurement& measurement);
  int WriteChannelsWithDefaults(const CKVRChannelList& channels);
  int WriteCsvTime(const CKVRChannelList& channels, const CKVRAsciiConfig& config);
  int WriteTextLayout(const CKVRChannelList& channels, const CKVRAsciiConfig& config);
  int WriteSplash(const CKVRChannelList& channels, const CKVRAsciiConfig& config);
  int WriteBdata(const CKVRChannelList& channels, const CKVRAsciiConfig& config);
  int WriteCsvSeconds(const CKVRChannelList& channels, const CKVRAsciiConfig& config,
                      const CKVRChannel* xChannel);
  // The merged, ascending sample positions of the channels (seconds from the
  // earliest first sample when absolute) into timeBase.
  static void MergeTimeBases(const CKVRChannelList& channels, CKVRChannel& timeBase, CKVRTimeStamp& start,
                             bool absolute, double tolerance);

  // ---- Detection results -----------------------------------------------------
  int GetHeaderLength() const { return headerLength; }
  int GetLinesToScan() const { return linesToScan; }
  char GetSeparator() const { return separator; }
  CKVRString GetLineEnd() const { return lineEnd; }
  int GetGroupLine() const { return groupLine; }
  int GetNameLine() const { return nameLine; }
  int GetUnitLine() const { return unitLine; }
  int GetDirectiveCount() const { return directiveCount; }
  int GetChannelCount() const { return channelCount; }
  int GetDatePartCount() const { return datePartCount; }
  CKVRTimeStamp GetLastWriteTime() const { return lastWriteTime; }
  void SetLastWriteTime(const CKVRTimeStamp& t) { lastWriteTime = t; }
  const std::vector<int>& GetColumnKinds() const { return columnKinds; }

 private:
  struct HeaderRoles;

  const char* Text() const { return reinterpret_cast<const char*>(text.GetData()); }
  // The end of the line [begin, stop) without a CR that closes it; stop is
  // the line's LF or the end of the text.
  uint32_t TrimmedLineEnd(uint32_t begin, uint32_t stop) const {
    return stop > begin && Text()[stop - 1] == '\r' ? stop - 1 : stop;
  }
  // Passes over n lines from the position.
  void SkipLines(int n);
  // Loads blocks of the file until the loaded text holds more than n lines or
  // the whole file.
  void LoadLines(int n);
  // Appends up to this many bytes of the file to the loaded text; a short
  // read marks the text whole.
  void LoadBlock(uint32_t bytes);

  // The data lines after the position, block by block: first what the loaded
  // text holds, then the rest of the file. A block other than the last ends
  // after a line end.
  struct DataBlock {
    const char* text = nullptr;
    uint32_t from = 0;  // where its lines start in text
    uint32_t to = 0;    // its end
  };
  // 1 with the next block, 0 when the text is used up, or KVR_ERR_FILE_IO.
  int NextDataBlock(DataBlock& block);

  int ReadData(CKVRChannelList& channels, const CKVRAsciiConfig* config, int layout);
  int ReadHeader(CKVRChannelList& channels, const CKVRAsciiConfig* config, int layout);
  void AnalyseHeaderLines(std::vector<double>& group, std::vector<double>& name, std::vector<double>& unit,
                          std::vector<double>& parameter);
  void ChooseHeaderLines(HeaderRoles& roles, int layout, bool forParameters, const CKVRAsciiConfig* config);
  int ReadHeaderParameters(CKVRPropertyList& properties, const CKVRAsciiConfig* config, int layout);

  int WriteLayout(const CKVRChannelList& channels, const CKVRAsciiConfig& config, int layout,
                  const CKVRChannel* xChannel);
  int CheckWritable() const;

  CKVRFile file;    // the file written
  CKVRFile source;  // the file read, while part of it is not loaded
  CKVRMemBuffer text;
  uint32_t size = 0;
  uint32_t position = 0;
  bool whole = false;        // text holds the whole file
  uint64_t textBytes = 0;    // the size of the whole text
  uint32_t linesLoaded = 0;  // line ends in text up to countedTo
  uint32_t countedTo = 0;
  // The data block read from the source: streamUsed bytes, the first
  // streamTaken of them handed out.
  int streamStage = 0;  // 0 the loaded text next, 1 the source, 2 used up
  std::unique_ptr<char[]> stream;
  size_t streamCapacity = 0;
  size_t streamUsed = 0;
  size_t streamTaken = 0;
  CKVRTimeStamp lastWriteTime;
  int headerLength = -1;
  int linesToScan = 100;
  int groupLine = -1;
  int nameLine = -1;
  int unitLine = -1;
  int directiveCount = 0;
  int channelCount = 0;
  int datePartCount = 0;
  char separator = ',';
  CKVRString lineEnd;
  int xColumn = -1;
  std::vector<int> columnKinds;
  bool binary = false;  // NUL bytes in the first block: not text

  CKVRString path;               // the file's path as it was opened
  std::vector<LineStats> stats;  // one per scanned line
};
