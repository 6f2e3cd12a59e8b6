/*
 * Builds WAV files byte by byte, runs them through CKVRWavFile in a scratch directory and compares
 * channels, names, step and error codes with expected values. Builders nest: chunk bodies go into
 * chunks, chunks into a RIFF file, and the file through a read helper that copies the results out
 * of the measurement. The writing tests go the other way, from lists of numbers to a measurement
 * to a file, which is then checked at fixed offsets, by the reader, or by outside tools. Tests
 * that need sox or /dev/full skip themselves where those are missing.
 */
#include "formats/wav/wav_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/datafile.h"
#include "foundation/status.h"
#include "model/measurement.h"
#include "tests/support/test_support.h"

namespace {

using test::ReadFile;
using test::WriteFile;

using Bytes = std::vector<uint8_t>;

// The size is passed apart from the data so that a chunk can claim more or fewer bytes than
// follow. No pad byte is added: an odd chunk that should have one carries it in its data, as {1,
// 2, 3, 0} with size 3.
Bytes Chunk(const char* id, const Bytes& data, uint32_t size) {
  return test::ByteBuilder().Text(std::string_view(id, 4)).U32(size).Append(data).bytes();
}
Bytes Chunk(const char* id, const Bytes& data) { return Chunk(id, data, static_cast<uint32_t>(data.size())); }

// The fields come to 16 bytes; a smaller size cuts them and a larger one appends zeros. Size 14
// thus drops the bits field, and 18 adds two zero bytes. Two channels of 16 bits at 44100 give
// 176400 bytes per second and 4 bytes per frame.
Bytes Fmt(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits, uint32_t size = 16) {
  test::ByteBuilder f;
  f.U16(uint16_t(tag)).U16(uint16_t(channels)).U32(rate).U32(rate * channels * bits / 8);
  f.U16(uint16_t(channels * bits / 8)).U16(uint16_t(bits));
  Bytes b = f.bytes();
  b.resize(size, 0);
  return Chunk("fmt ", b);
}

// The RIFF size counts "WAVE" and the chunks, but not the 8 bytes of "RIFF" and the size itself.
Bytes Riff(const std::vector<Bytes>& chunks) {
  test::ByteBuilder body;
  body.Text("WAVE");
  for (const Bytes& c : chunks) body.Append(c);
  return test::ByteBuilder()
      .Text("RIFF")
      .U32(static_cast<uint32_t>(body.size()))
      .Append(body.bytes())
      .bytes();
}

// After a failed open, read keeps its 0 although nothing was read, so open has to be looked at
// first.
struct ReadResult {
  int open = 0;
  int read = 0;
  std::vector<std::vector<double>> channels;
  std::vector<std::string> names;
  double interval = 0.0;
};

ReadResult ReadPath(const std::string& path) {
  ReadResult r;
  CKVRWavFile file;
  r.open = file.OpenForRead(path.c_str());
  if (r.open != 0) return r;
  CKVRMeasurement m;
  r.read = file.Read(m);
  // The values are copied because the measurement ends with this function. After a failed read,
  // whatever channels the list holds are still copied, so tests check read before they use them.
  for (uint32_t k = 0; k < m.Channels.GetCount(); ++k) {
    const CKVRChannel& ch = m.Channels[k];
    r.channels.emplace_back(ch.ValueData(), ch.ValueData() + ch.Length);
    // The display name is taken because it is the one made unique: unnamed channels come out as
    // "", "@1", "@2".
    r.names.emplace_back(ch.DisplayName.CStr());
    // Each channel overwrites the step, so the last channel's remains; it stays 0 without
    // channels.
    r.interval = ch.Interval;
  }
  return r;
}

// The scratch directory lives only for this call, which is enough because the result holds copies.
ReadResult ReadBytes(const Bytes& bytes) {
  const test::ScratchDir scratch;
  const std::string path = scratch / "in.wav";
  WriteFile(path, bytes);
  return ReadPath(path);
}

// Channels of the given samples at a step; a NaN sample is stored as a gap.
void Fill(CKVRMeasurement& m, const std::vector<std::vector<double>>& channels, double step) {
  for (const auto& values : channels) {
    // The channel is looked up anew by the index AddChannel returns, so no reference is kept
    // across a later AddChannel.
    CKVRChannel& ch = m.Channels[m.Channels.AddChannel()];
    ch.Interval = step;
    for (double v : values) ch.AppendValue(std::isnan(v) ? 0.0 : v, std::isnan(v) ? 1 : 0);
  }
}

// The file name is fixed, so a second call with the same scratch directory writes to the same
// path; read the first file before that. The checks are EXPECT because gtest's ASSERT works only
// in functions returning void.
std::string WriteMeasurement(const test::ScratchDir& scratch, CKVRMeasurement& m, int* result = nullptr) {
  const std::string path = scratch / "out.wav";
  CKVRWavFile file;
  EXPECT_EQ(file.OpenForWrite(path.c_str()), 0);
  const int r = file.Write(m);
  if (result)
    *result = r;
  else
    EXPECT_EQ(r, 0);
  // Close is checked as well, since a write error can still show there.
  EXPECT_EQ(file.Close(), 0);
  return path;
}

std::string RunOutput(const std::string& command) { return test::Run(command).output; }

// Both programs are needed: sox makes and converts files, soxi prints header fields. The paths are
// the ones used in the commands.
bool HaveSox() { return std::filesystem::exists("/usr/bin/sox") && std::filesystem::exists("/usr/bin/soxi"); }

}  // namespace

TEST(KVRWav, SampleCodingsOfEachWidth) {
  // Each width covers both ends of its range. In 24 bits, the bytes 00 80 FF are 0xFF8000, which
  // is -32768 only if the sign is taken from the third byte; 80 00 00 has its high bit in the
  // lowest byte and must stay 128.
  struct Case {
    uint32_t bits;
    Bytes data;
    std::vector<double> values;
  } cases[] = {
      {8, {0x00, 0x80, 0xFF}, {-128, 0, 127}},
      {16, {0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF}, {-32768, 32767, -1}},
      {24,
       {0x80, 0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80},
       {128, -32768, 8388607, -8388608}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const ReadResult r = ReadBytes(Riff({Fmt(1, 1, 8000, c.bits), Chunk("data", c.data)}));
    ASSERT_EQ(r.read, 0);
    ASSERT_EQ(r.channels.size(), 1u);
    EXPECT_EQ(r.channels[0], c.values);
    EXPECT_EQ(r.names[0], "Mono");
    EXPECT_DOUBLE_EQ(r.interval, 1.0 / 8000);
  }
}

TEST(KVRWav, FramesSplitIntoNamedChannels) {
  // Stereo frames (L, R) and three unnamed channels whose display names are
  // made unique; a frame cut short by the data size fills the first channels.
  ReadResult r = ReadBytes(Riff({Fmt(1, 2, 44100, 16), Chunk("data", {1, 0, 2, 0, 3, 0, 4, 0, 5, 0})}));
  // Ten bytes are five samples: two whole stereo frames and the left half of a third, hence three
  // values on the left and two on the right.
  ASSERT_EQ(r.read, 0);
  EXPECT_EQ(r.names, (std::vector<std::string>{"Left", "Right"}));
  EXPECT_EQ(r.channels[0], (std::vector<double>{1, 3, 5}));
  EXPECT_EQ(r.channels[1], (std::vector<double>{2, 4}));
  EXPECT_DOUBLE_EQ(r.interval, 1.0 / 44100);

  r = ReadBytes(Riff({Fmt(1, 3, 100, 8), Chunk("data", {0x81, 0x82, 0x83, 0x84, 0x85, 0x86})}));
  ASSERT_EQ(r.read, 0);
  EXPECT_EQ(r.names, (std::vector<std::string>{"", "@1", "@2"}));
  // Bytes 0x81 to 0x86 less 128 are 1 to 6, and the third channel takes every third one: 3 and 6.
  EXPECT_EQ(r.channels[2], (std::vector<double>{3, 6}));

  // A 60-byte file declaring 65535 channels makes only the channels its data
  // can fill; a file of a few channels keeps them all even without data.
  r = ReadBytes(Riff({Fmt(1, 65535, 100, 16), Chunk("data", {1, 0, 2, 0, 3, 0, 4, 0})}));
  ASSERT_EQ(r.read, 0);
  ASSERT_EQ(r.channels.size(), 64u);
  // The four samples go to channels 0 to 3, one each, so channel 63 exists but is empty.
  EXPECT_EQ(r.channels[3], (std::vector<double>{4}));
  EXPECT_TRUE(r.channels[63].empty());
  r = ReadBytes(Riff({Fmt(1, 3, 100, 16), Chunk("data", {})}));
  ASSERT_EQ(r.read, 0);
  EXPECT_EQ(r.channels.size(), 3u);
}

TEST(KVRWav, ChunkWalk) {
  const Bytes data = Chunk("data", {0x10, 0x00, 0x20, 0x00});
  const std::vector<double> both{16, 32};
  // Rows vary one thing at a time around a mono file whose samples are 16 and 32. The data chunk
  // claiming 1000 bytes holds five, so two samples are read and the odd byte is dropped. A skip of
  // 2^32 - 1, rounded up to even, would wrap to 0 in 32 bits; 0x80000000 would turn negative as a
  // signed size. Both must end in an error, not in a walk that goes back or stands still.
  struct Case {
    const char* what;
    Bytes file;
    int open;
    int read;
    std::vector<double> values;  // of the only channel when the read succeeds
  } cases[] = {
      {"LIST before data", Riff({Fmt(1, 1, 10, 16), Chunk("LIST", {'I', 'N', 'F', 'O'}), data}), 0, 0, both},
      {"odd chunk with its pad byte", Riff({Chunk("junk", {1, 2, 3, 0}, 3), Fmt(1, 1, 10, 16), data}), 0, 0,
       both},
      {"longer fmt chunk", Riff({Fmt(1, 1, 10, 16, 18), data}), 0, 0, both},
      {"odd data chunk at the end without pad",
       Riff({Fmt(1, 1, 10, 8), Chunk("data", {0x81, 0x82, 0x83})}),
       0,
       0,
       {1, 2, 3}},
      {"data cut short by the end",
       Riff({Fmt(1, 1, 10, 16), Chunk("data", {0x10, 0x00, 0x20, 0x00, 0x30}, 1000)}), 0, 0, both},
      {"data before fmt", Riff({data, Fmt(1, 1, 10, 16)}), 0, KVR_ERR_WAV_ENCODING, {}},
      {"fmt shorter than 16", Riff({Fmt(1, 1, 10, 16, 14), data}), 0, KVR_ERR_WAV_ENCODING, {}},
      {"not PCM", Riff({Fmt(3, 1, 10, 32), data}), 0, KVR_ERR_WAV_ENCODING, {}},
      {"extensible", Riff({Fmt(0xFFFE, 1, 10, 24, 40), data}), 0, KVR_ERR_WAV_ENCODING, {}},
      {"32 bits", Riff({Fmt(1, 1, 10, 32), data}), 0, KVR_ERR_WAV_ENCODING, {}},
      {"no channels", Riff({Fmt(1, 0, 10, 16), data}), 0, KVR_ERR_WAV_ENCODING, {}},
      {"skip past the end",
       Riff({Fmt(1, 1, 10, 16), Chunk("LIST", {1, 2}, 100), data}),
       0,
       KVR_ERR_NOT_WAV,
       {}},
      {"skip of 2^32 - 1",
       Riff({Fmt(1, 1, 10, 16), Chunk("LIST", {1, 2}, 0xFFFFFFFFu), data}),
       0,
       KVR_ERR_NOT_WAV,
       {}},
      {"fmt past the end", Riff({Chunk("fmt ", {1, 0, 1, 0}, 0x80000000u)}), 0, KVR_ERR_NOT_WAV, {}},
      {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, KVR_ERR_NOT_WAV, 0, {}},
      {"too short", {'R', 'I', 'F', 'F'}, KVR_ERR_NOT_WAV, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadResult r = ReadBytes(c.file);
    EXPECT_EQ(r.open, c.open);
    // Nothing was read, so there is no read result to compare.
    if (r.open != 0) continue;
    EXPECT_EQ(r.read, c.read);
    if (c.read == 0) {
      ASSERT_EQ(r.channels.size(), 1u);
      EXPECT_EQ(r.channels[0], c.values);
    }
  }
}

// The single value -1 (0x7F less 128) shows that the first chunk's two samples are dropped, not
// kept in front of or behind the new one.
TEST(KVRWav, SecondDataChunkReplacesTheFirst) {
  const ReadResult r =
      ReadBytes(Riff({Fmt(1, 1, 10, 8), Chunk("data", {0x81, 0x82}), Chunk("data", {0x7F})}));
  ASSERT_EQ(r.read, 0);
  ASSERT_EQ(r.channels.size(), 1u);
  EXPECT_EQ(r.channels[0], (std::vector<double>{-1}));
}

TEST(KVRWav, WriterHeaderAndSamples) {
  // Values are cut toward zero and saturated; gaps write 0; a shorter second
  // channel repeats its last value; a third channel is left out.
  CKVRMeasurement m;
  const double gap = NAN;
  Fill(m, {{0.9, -0.9, 32767.9, 40000, -40000, gap, -2.5}, {7, 8}, {99, 99, 99}}, 0.001);
  const test::ScratchDir scratch;
  const Bytes b = ReadFile(WriteMeasurement(scratch, m));
  // A 44-byte header, then 7 frames of 2 channels with 2 bytes each: 28 bytes of samples. The
  // longer of the two written channels is the first one.
  ASSERT_EQ(b.size(), 44u + 7 * 2 * 2);
  // The top byte is made unsigned before the shift: a uint8_t is promoted to int, where 24 places
  // would reach the sign bit.
  auto u32 = [&](size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
  };
  auto s16 = [&](size_t at) { return static_cast<int16_t>(b[at] | b[at + 1] << 8); };
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  // The file's 72 bytes less the first 8.
  EXPECT_EQ(u32(4), 36u + 28);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32(16), 16u);
  EXPECT_EQ(s16(20), 1);
  EXPECT_EQ(s16(22), 2);
  EXPECT_EQ(u32(24), 1000u);
  // 1000 frames per second of 4 bytes each.
  EXPECT_EQ(u32(28), 4000u);
  EXPECT_EQ(s16(32), 4);
  EXPECT_EQ(s16(34), 16);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(u32(40), 28u);
  // 32767.9 and 40000 both end at 32767, -40000 at -32768; 0.9, -0.9 and -2.5 lose their fraction,
  // which rounding would turn into 1, -1 and -2 or -3.
  const int16_t left[] = {0, 0, 32767, 32767, -32768, 0, -2};
  const int16_t right[] = {7, 8, 8, 8, 8, 8, 8};
  for (int i = 0; i < 7; ++i) {
    // Frame i begins at 44 + 4 * i with the left sample; the right one follows 2 bytes later.
    EXPECT_EQ(s16(44 + 4 * i), left[i]) << i;
    EXPECT_EQ(s16(46 + 4 * i), right[i]) << i;
  }
}

TEST(KVRWav, SampleRateOfStep) {
  // A step of 1.5 has the reciprocal 0.667 and gives 1, which shows rounding to nearest rather
  // than cutting. The reciprocal of 1e-300 is far beyond 32 bits and gives 2147483647.
  const struct {
    double step;
    uint32_t rate;
  } cases[] = {{0.001, 1000},        {1.0 / 93, 93}, {1.0 / 99, 99},      {1.0 / 44100, 44100},
               {1.0 / 48000, 48000}, {0.0, 0},       {-1.0, 0},           {NAN, 0},
               {INFINITY, 0},        {1.5, 1},       {1e-300, 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(CKVRWavFile::SampleRateOfStep(c.step), c.rate) << c.step;
}

TEST(KVRWav, EmptyListsAndChannels) {
  CKVRMeasurement empty;
  const test::ScratchDir scratch;
  // No channels leave a file of 0 bytes, while one channel without samples below still gets the
  // full 44-byte header and reads back as an empty channel.
  EXPECT_EQ(ReadFile(WriteMeasurement(scratch, empty)).size(), 0u);
  CKVRMeasurement m;
  Fill(m, {{}}, 0.01);
  const std::string path = WriteMeasurement(scratch, m);
  EXPECT_EQ(ReadFile(path).size(), 44u);
  const ReadResult r = ReadPath(path);
  ASSERT_EQ(r.read, 0);
  ASSERT_EQ(r.channels.size(), 1u);
  EXPECT_TRUE(r.channels[0].empty());

  // Never opened, so both calls must refuse before they touch the list, even though it has a
  // channel.
  CKVRWavFile closed;
  EXPECT_EQ(closed.WriteChannels(m.Channels), KVR_ERR_NOT_OPEN);
  EXPECT_EQ(closed.ReadChannels(m.Channels), KVR_ERR_NOT_OPEN);
}

TEST(KVRWav, RoundTripThroughOwnReader) {
  CKVRMeasurement m;
  std::vector<double> a, b;
  for (int i = 0; i < 70000; ++i) {  // more than one block of frames
    // 37 is odd, so the products run through all 65536 remainders before repeating; 70000 samples
    // therefore cover every 16-bit value, and none is saturated.
    a.push_back((i * 37) % 65536 - 32768);
    b.push_back(-(i % 1000));
  }
  Fill(m, {a, b}, 1.0 / 22050);
  const test::ScratchDir scratch;
  const ReadResult r = ReadPath(WriteMeasurement(scratch, m));
  ASSERT_EQ(r.read, 0);
  // Exact comparison holds because whole numbers within 16 bits pass through the file unchanged.
  EXPECT_EQ(r.channels[0], a);
  EXPECT_EQ(r.channels[1], b);
  EXPECT_DOUBLE_EQ(r.interval, 1.0 / 22050);
}

TEST(KVRWav, WriteErrorIsReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  CKVRMeasurement m;
  // 400000 bytes of samples, so that the failure shows in Write itself and not only when a small
  // buffer is flushed. /dev/full can be opened but refuses every write for lack of space.
  Fill(m, {std::vector<double>(200000, 1.0)}, 0.001);
  CKVRWavFile file;
  ASSERT_EQ(file.OpenForWrite("/dev/full"), 0);
  EXPECT_EQ(file.Write(m), KVR_ERR_FILE_IO);
  // The failure is expected again from Close, so a caller who looks only there still learns of it.
  EXPECT_EQ(file.Close(), KVR_ERR_FILE_IO);
}

// sox makes the files; its own raw output of the same file is the reference.
TEST(KVRWav, ReadsFilesMadeBySox) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  const test::ScratchDir scratch;
  const std::string& dir = scratch.Path();
  for (int bits : {8, 16, 24}) {
    for (int channels : {1, 2}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) + " channels");
      const std::string wav = dir + "/s" + std::to_string(bits) + "_" + std::to_string(channels) + ".wav";
      // The wavpcm type asks for the plain PCM header, without which the 24-bit files could not be
      // read. The two sines differ in pitch, so swapped stereo channels would not match.
      RunOutput("/usr/bin/sox -n -r 44100 -b " + std::to_string(bits) + " -c " + std::to_string(channels) +
                " -t wavpcm " + wav + " synth 0.01 sine 440 sine 1000 gain -1 2>&1");
      const std::string raw = RunOutput("/usr/bin/sox " + wav + " -t s32 - 2>/dev/null");
      ASSERT_FALSE(raw.empty());
      const ReadResult r = ReadPath(wav);
      ASSERT_EQ(r.read, 0);
      ASSERT_EQ(r.channels.size(), static_cast<size_t>(channels));
      EXPECT_DOUBLE_EQ(r.interval, 1.0 / 44100);
      // The raw output has 4 bytes per sample, whatever the width of the WAV file.
      const size_t frames = raw.size() / 4 / channels;
      ASSERT_EQ(r.channels[0].size(), frames);
      for (size_t i = 0; i < frames; ++i)
        for (int k = 0; k < channels; ++k) {
          int32_t v;
          std::memcpy(&v, raw.data() + 4 * (i * channels + k), 4);
          // sox puts narrower samples in the top bits of the 32, so the shift brings back the raw
          // value with its sign: by 24 for 8 bits, by 8 for 24 bits.
          ASSERT_EQ(r.channels[k][i], static_cast<double>(v >> (32 - bits))) << i;
        }
    }
  }
  // sox's own choice for 24 bits is the extensible header.
  const std::string ext = dir + "/ext.wav";
  RunOutput("/usr/bin/sox -n -r 8000 -b 24 -c 1 " + ext + " synth 0.01 sine 440 2>&1");
  // A failed open would leave read at 0, so this also shows that the file was accepted as WAV and
  // refused only for its coding.
  EXPECT_EQ(ReadPath(ext).read, KVR_ERR_WAV_ENCODING);
}

TEST(KVRWav, WrittenFilesReadBySoxAndScipy) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  struct Case {
    int channels;
    double step;
    int rate;
  } cases[] = {{1, 0.001, 1000}, {2, 1.0 / 44100, 44100}, {3, 1.0 / 93, 93}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    CKVRMeasurement m;
    std::vector<std::vector<double>> values(c.channels);
    for (int k = 0; k < c.channels; ++k)
      for (int i = 0; i < 300; ++i) values[k].push_back((i * 211 + k * 5000) % 65536 - 32768);
    // The three-channel case checks that the third is left out: both tools must then see two
    // channels.
    Fill(m, values, c.step);
    const test::ScratchDir scratch;
    const std::string path = WriteMeasurement(scratch, m);
    const int written = c.channels == 1 ? 1 : 2;
    std::string info;
    for (const char* option : {"-c", "-r", "-b", "-s"})
      info += RunOutput(std::string("/usr/bin/soxi ") + option + " " + path + " 2>&1");
    // soxi prints one line per option: channels, rate, bits and samples per channel, so the stereo
    // case gives 2, 44100, 16 and 300.
    EXPECT_EQ(info, std::to_string(written) + "\n" + std::to_string(c.rate) + "\n16\n300\n");
    const std::string raw = RunOutput("/usr/bin/sox " + path + " -t s16 - 2>/dev/null");
    ASSERT_EQ(raw.size(), 300u * written * 2);
    for (int i = 0; i < 300; ++i)
      for (int k = 0; k < written; ++k) {
        int16_t v;
        std::memcpy(&v, raw.data() + 2 * (i * written + k), 2);
        // Comparing sample by sample also proves the order of the channels, which the sum below
        // cannot.
        ASSERT_EQ(v, values[k][i]);
      }
    if (std::filesystem::exists("/usr/bin/python3")) {
      const std::string out = RunOutput(
          "/usr/bin/python3 -c \"import sys, scipy.io.wavfile as w; r, d = w.read(sys.argv[1]); "
          "print(r, d.dtype, d.shape[0], int(d.astype('int64').sum()))\" " +
          path + " 2>&1");
      // The sum runs over both channels, as scipy's does over its whole array, while shape[0] is
      // the frame count for mono and stereo alike.
      long long sum = 0;
      for (int k = 0; k < written; ++k)
        for (double v : values[k]) sum += static_cast<long long>(v);
      EXPECT_EQ(out, std::to_string(c.rate) + " int16 300 " + std::to_string(sum) + "\n");
    }
  }
}

TEST(KVRWav, ThroughTheDataFileHandle) {
  CKVRMeasurement m;
  Fill(m, {{1, -2, 3}}, 0.5);
  const test::ScratchDir scratch;
  const std::string path = scratch / "h.wav";
  CKVRDataFile out;
  ASSERT_EQ(out.OpenForWrite(path.c_str(), KVR_FORMAT_WAV), 0);
  ASSERT_EQ(out.Write(m, nullptr), 0);
  // The writer is closed before the same path is opened for reading, so that the file is complete.
  ASSERT_EQ(out.Close(), 0);
  CKVRDataFile in;
  ASSERT_EQ(in.OpenForRead(path.c_str()), 0);
  // The reading side was given no format, so this one was found from the file itself.
  EXPECT_EQ(in.GetFormatId(), KVR_FORMAT_WAV);
  CKVRMeasurement back;
  ASSERT_EQ(in.Read(back, nullptr, nullptr), 0);
  ASSERT_EQ(back.Channels.GetCount(), 1u);
  EXPECT_EQ(back.Channels[0].GetValue(1), -2.0);
  // A step of 0.5 is stored as the rate 2, whose reciprocal is exact, so plain equality is enough.
  EXPECT_EQ(back.Channels[0].Interval, 0.5);
}
