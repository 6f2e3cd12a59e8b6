#include "app/convert.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "app/image_export.h"
#include "chart/chart_codes.h"
#include "chart/curve_window/chart_picture.h"
#include "chart/curve_window/curve_wnd.h"
#include "foundation/checked_math.h"
#include "foundation/config_reader.h"
#include "foundation/dir_scanner.h"
#include "foundation/file.h"
#include "foundation/filesystem.h"
#include "foundation/property.h"
#include "foundation/settings_node.h"
#include "foundation/status.h"
#include "foundation/thread_pool.h"
#include "foundation/xml_file.h"
#include "formats/ascii/ascii_config.h"
#include "formats/datafile.h"
#include "formats/oxd/oxd_file.h"
#include "model/channel_list.h"
#include "model/curve_settings.h"
#include "model/curve_settings_tree.h"
#include "model/measurement.h"
#include "platform/posix_fs.h"
#include "platform/process_memory.h"

namespace {

// Curve-settings files given with /c replace the settings only where the
// destination keeps or draws them.
bool KeepsCurveSettings(KVRFormatId id) {
  return id == KVR_FORMAT_OXD || id == KVR_FORMAT_TQX || id == KVR_FORMAT_BMP || id == KVR_FORMAT_GIF ||
         id == KVR_FORMAT_JPG;
}

bool IsPicture(KVRFormatId id) {
  return id == KVR_FORMAT_BMP || id == KVR_FORMAT_GIF || id == KVR_FORMAT_JPG;
}

// The extension of a directory run's destination files; null keeps the
// source's name as it is.
const char* DestinationExtension(KVRFormatId id) {
  const KVRFormatRow* row = FindFormatRow(id);
  return row != nullptr ? row->writeExtension : nullptr;
}

// The OXD side of a curve-settings or channel-selection file: the settings
// records alone. KVR_ERR_NOT_OXD (nothing read) tells the caller to try the
// text forms.
int ReadOxdCurveSettings(const CKVRString& path, CKVRCurveSettings& settings) {
  CKVROxdFile oxd;  // closed when it goes, also after a failed open
  const int result = oxd.OpenForRead(path);
  if (result != 0) return result;
  return oxd.ReadCurveSettings(settings, nullptr);
}

// Reads a /c file: OXD first; without the OXD magic, XML when the name ends
// in ".xml" (exactly so), else an INI-style tree. The first error is returned.
int ReadCurveSettingsFile(const CKVRString& path, CKVRCurveSettings& settings) {
  int result = ReadOxdCurveSettings(path, settings);
  if (result != KVR_ERR_NOT_OXD) return result;
  CKVRSettingsNode root;
  const int length = path.GetLength();
  if (length >= 4 && std::strcmp(path.CStr() + length - 4, ".xml") == 0) {
    CKVRXmlFile xml;  // closes its file when it goes
    result = xml.Load(path);
    if (result == 0) result = xml.Parse(root, true);
  } else {
    CKVRConfigReader reader;  // closes its files when it goes
    result = reader.Open(path);
    if (result == 0) result = reader.ReadTree(root, true, true);
  }
  if (result != 0) return result;
  return ReadCurveSettingsTree(root, settings, false);
}

// The picture of a measurement, saved for the id.
int SavePicture(const CKVRString& destination, KVRFormatId id, CKVRMeasurement& measurement, int height,
                int width) {
  ApplyDefaultPictureSize(width, height);
  // The back buffer is made with the window: a size that no picture file can
  // take is refused before anything is allocated.
  if (!PictureSizeFits(width, height, id)) return KVR_ERR_IMAGE;
  CKVRCurveWnd chart;
  CKVRPixelBuffer picture;
  if (!DrawChartPicture(chart, measurement, width, height, picture)) return KVR_ERR_CREATE_WINDOW;
  return SaveChartImage(destination, picture, id);
}

int Convert(const CKVRString& source, const CKVRString& destination, KVRFormatId id,
            const CKVRString& curveSettingsPath, const CKVRPropertyList& asciiKeys,
            const CKVRChannelList& selection, int pictureHeight, int pictureWidth) {
  // Every file opened here is closed on every way out: the handles and
  // readers close what they hold when they go.
  if (IsSpecialOrDirectory(source)) return KVR_ERR_FILE_OPEN;
  CKVRDataFile sourceFile;
  int result = sourceFile.OpenForRead(source);
  if (result != 0) return result;

  // The ASCII readers and writers take their configuration from the key list;
  // every file of a directory run starts anew. Without keys no configuration
  // is passed, so the writer chooses its layout and time decimals from the
  // data: fixed defaults would print whole seconds and give every row within
  // a second of a fast channel the same time.
  CKVRAsciiConfig asciiConfig;
  const CKVRAsciiConfig* config = nullptr;
  if (asciiKeys.GetCount() > 0) {
    asciiConfig.Read(asciiKeys);
    config = &asciiConfig;
  }

  CKVRMeasurement measurement;
  result = sourceFile.Read(measurement, selection.IsEmpty() ? nullptr : &selection, config);
  // An OXD source without curve settings is still a measurement.
  if (result != 0 && result != KVR_ERR_NO_SETTINGS) return result;
  // Closed before the destination opens, so a destination in the same place
  // is safe.
  sourceFile.Close();
  // Nothing to convert: no file, and no picture of an empty chart, may look
  // like a result.
  if (measurement.Channels.GetCount() == 0) return KVR_ERR_NO_DATA;

  if (KeepsCurveSettings(id) && curveSettingsPath.GetLength() > 0 && FileExists(curveSettingsPath)) {
    if (IsSpecialOrDirectory(curveSettingsPath)) return KVR_ERR_FILE_OPEN;
    CKVRCurveSettings settings;
    result = ReadCurveSettingsFile(curveSettingsPath, settings);
    if (result != 0) return result;
    measurement.SetCurveSettings(settings);
  }

  if (IsPicture(id)) return SavePicture(destination, id, measurement, pictureHeight, pictureWidth);

  // The destination takes its name only when the writer and the close both
  // succeeded; on every other way out its temporary file is removed.
  PendingWrites pending;
  CKVRDataFile destinationFile;
  result = destinationFile.OpenForWrite(destination, id);
  if (result != 0) return result;
  result = destinationFile.Write(measurement, config);
  // A failed final flush or close loses the file just as a failed write does.
  const int closed = destinationFile.Close();
  if (result != 0) return result;
  if (closed != 0) return closed;
  return pending.Commit();
}

}  // namespace

bool IsSpecialOrDirectory(const CKVRString& path) {
  platform::FileStatus status;
  return platform::StatPath(platform::ToOsPath(path.CStr()), &status) &&
         (status.isDirectory || status.isSpecial);
}

CKVRString ConsolePath(const CKVRString& path) {
  CKVRString shown(path);
  shown.ReplaceChar('\\', '/');
  return shown;
}

int ConvertFile(const CKVRString& source, const CKVRString& destination, KVRFormatId id,
                const CKVRString& curveSettingsPath, const CKVRPropertyList& asciiKeys,
                const CKVRChannelList& selection, int pictureHeight, int pictureWidth) {
  try {
    return Convert(source, destination, id, curveSettingsPath, asciiKeys, selection, pictureHeight,
                   pictureWidth);
  } catch (...) {
    return KVR_ERR_DATA_DAMAGED;
  }
}

namespace {

// True when both paths name one directory, so that a destination file may
// be the source of a later entry.
bool SameDirectory(const CKVRString& a, const CKVRString& b) {
  CKVRString pa(a), pb(b);
  pa.ReplaceChar('\\', '/');
  pb.ReplaceChar('\\', '/');
  struct stat sa, sb;
  if (::stat(pa.CStr(), &sa) != 0 || ::stat(pb.CStr(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// One entry of a directory run.
struct DirectoryItem {
  CKVRString source, destination;
  uint64_t need = 0;         // its estimated memory
  bool listed = false;       // its paths could be made: it is printed
  bool convertible = false;  // its name holds no '\\'
  bool converted = false;
};

std::atomic<uint64_t> g_directoryRunBudget{0};
std::mutex g_countsMutex;
DirectoryRunCounts g_lastCounts;

// Address space that the C runtime's allocator reserves for each thread that
// allocates (an arena of its own): under an address-space limit it is taken
// whether or not it is used.
constexpr uint64_t kArenaReservation = uint64_t{64} << 20;

// Half of what the process may use now, with the pool's threads started, so
// that their stacks are counted, and their allocator arenas set aside.
uint64_t BudgetOfTheProcess(unsigned threads) {
  platform::MemoryRoom room = platform::MemoryRoomOfProcess();
  const uint64_t arenas = uint64_t{threads} * kArenaReservation;
  if (room.addressSpace != UINT64_MAX)
    room.addressSpace = room.addressSpace > arenas ? room.addressSpace - arenas : 0;
  return room.Least() / 2;
}

// Lets the files of a directory run start in the order they ask, each only
// while the estimated need of the files in flight and its own fit the budget.
// A file larger than the budget, and one to be tried again alone, wait until
// nothing else is in flight and keep every other file out while they run.
class MemoryGate {
 public:
  explicit MemoryGate(uint64_t budget) : m_budget(budget) {}

  // Blocks until the file may start; true when it runs alone.
  bool Enter(uint64_t need, bool alone) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const uint64_t ticket = m_nextTicket++;
    alone = alone || need > m_budget;
    m_changed.wait(lock, [&] {
      return ticket == m_serving && !m_exclusive &&
             (m_files == 0 || (!alone && need <= m_budget - std::min(m_budget, m_inFlight)));
    });
    ++m_serving;
    ++m_files;
    m_inFlight += need;
    m_exclusive = alone;
    m_mostAtOnce = std::max(m_mostAtOnce, m_files);
    m_changed.notify_all();
    return alone;
  }

  void Leave(uint64_t need, bool alone) {
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      --m_files;
      m_inFlight -= need;
      if (alone) m_exclusive = false;
    }
    m_changed.notify_all();
  }

  unsigned MostAtOnce() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_mostAtOnce;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  const uint64_t m_budget;
  uint64_t m_inFlight = 0;
  unsigned m_files = 0;
  unsigned m_mostAtOnce = 0;
  bool m_exclusive = false;
  uint64_t m_nextTicket = 0;
  uint64_t m_serving = 0;
};

}  // namespace

uint64_t EstimatedConversionMemory(const CKVRString& source, uint64_t size) {
  // Bytes held per byte of the source: its samples widened to doubles (two
  // bytes a sample for WAV and the logger formats, about one per value for
  // packed OXD, a few per number of text), 1.3 times for what grows by
  // steps, and one more for what the writer keeps.
  uint64_t perByte;
  switch (SourceFormatOfName(source)) {
    case KVR_FORMAT_OXD:
    case KVR_FORMAT_TQX: perByte = 12; break;
    case KVR_FORMAT_WAV:
    case KVR_FORMAT_FAMOS:
    case KVR_FORMAT_UDB:
    case KVR_FORMAT_DASYLAB: perByte = 7; break;
    case KVR_FORMAT_FLOAT: perByte = 4; break;
    case KVR_FORMAT_DOUBLE:
    case KVR_FORMAT_BBL: perByte = 3; break;
    default: perByte = 4;  // text and MAT-files
  }
  constexpr uint64_t kFixed = uint64_t{4} << 20;
  return CheckedMulOrMax(size, perByte) > UINT64_MAX - kFixed ? UINT64_MAX
                                                              : CheckedMulOrMax(size, perByte) + kFixed;
}

void SetDirectoryRunMemoryBudget(uint64_t bytes) { g_directoryRunBudget = bytes; }

DirectoryRunCounts LastDirectoryRunCounts() {
  const std::lock_guard<std::mutex> lock(g_countsMutex);
  return g_lastCounts;
}

int ConvertDirectory(const CKVRString& sourceDirectory, const CKVRString& destinationDirectory,
                     KVRFormatId id, const CKVRString& curveSettingsPath, const CKVRPropertyList& asciiKeys,
                     const CKVRChannelList& selection, int pictureHeight, int pictureWidth) {
  // The whole listing is taken before the first conversion, so files written
  // into the source directory are not converted again.
  CKVRDirScanner scanner;
  scanner.List(sourceDirectory, "*.*", 0, false, true);
  const char* extension = DestinationExtension(id);
  const unsigned count = scanner.GetCount();
  std::vector<DirectoryItem> items(count);
  for (unsigned i = 0; i < count; ++i) {
    DirectoryItem& item = items[i];
    try {
      const CKVRString name = scanner.GetEntry(i)->GetName();
      // What a killed conversion left under a temporary name is no source.
      if (platform::IsReplacementName(name.CStr())) continue;
      item.source = sourceDirectory + "\\" + name;
      // A '\\' inside a name would be a separator once the path reaches the
      // operating system and lead out of the destination directory.
      item.convertible = name.FindChar('\\') < 0;
      if (item.convertible)
        item.destination = destinationDirectory + "\\" + (extension ? name.ChangeExtension(extension) : name);
      item.listed = true;
    } catch (...) {
      // Out of memory for one file's paths: the run goes on with the next.
    }
  }
  scanner.ClearEntries();

  auto convertOnce = [&](const DirectoryItem& item) {
    return ConvertFile(item.source, item.destination, id, curveSettingsPath, asciiKeys, selection,
                       pictureHeight, pictureWidth);
  };
  auto convert = [&](DirectoryItem& item) {
    if (item.listed && item.convertible) item.converted = convertOnce(item) == 0;
  };
  auto print = [](const DirectoryItem& item) {
    try {
      if (item.listed) std::printf("%s\n", ConsolePath(item.source).CStr());
    } catch (...) {
      // Out of memory for the console form of the path: the line is left out.
    }
  };

  ThreadPool& pool = ThreadPool::Shared();
  DirectoryRunCounts counts;
  // Pictures are drawn by a chart window, whose window procedure runs on the
  // thread that converts; a destination directory that is also the source
  // directory may hold a later entry's source. Both go one file at a time.
  if (IsPicture(id) || pool.Concurrency() < 2 || count < 2 ||
      SameDirectory(sourceDirectory, destinationDirectory)) {
    for (DirectoryItem& item : items) {
      convert(item);
      print(item);
      counts.mostAtOnce = 1;
    }
  } else {
    for (DirectoryItem& item : items) {
      if (!item.listed || !item.convertible) continue;
      platform::FileStatus status;
      const uint64_t size =
          platform::StatPath(platform::ToOsPath(item.source.CStr()), &status) ? status.size : 0;
      item.need = EstimatedConversionMemory(item.source, size);
    }
    const uint64_t budget =
        g_directoryRunBudget ? g_directoryRunBudget.load() : BudgetOfTheProcess(pool.Concurrency());
    MemoryGate gate(budget);
    std::atomic<unsigned> retried{0};
    // Memory exhaustion comes back as damaged data: a file that failed so
    // beside others gets one more try with the memory to itself.
    auto convertWithin = [&](DirectoryItem& item) {
      if (!item.listed || !item.convertible) return;
      bool alone = gate.Enter(item.need, false);
      int result = convertOnce(item);
      gate.Leave(item.need, alone);
      if (result == KVR_ERR_DATA_DAMAGED && !alone) {
        ++retried;
        alone = gate.Enter(item.need, true);
        result = convertOnce(item);
        gate.Leave(item.need, alone);
      }
      item.converted = result == 0;
    };
    // Entries with one destination name form one group, converted in
    // listing order, so that the later source still wins; the groups run in
    // parallel, and the console lines follow the listing as each one's turn
    // comes.
    std::vector<std::vector<unsigned>> groups;
    std::map<std::string_view, size_t> groupOf;
    for (unsigned i = 0; i < count; ++i) {
      const DirectoryItem& item = items[i];
      if (!item.listed || !item.convertible) {
        groups.push_back({i});
        continue;
      }
      const std::string_view key(item.destination.CStr(), static_cast<size_t>(item.destination.GetLength()));
      const auto [it, added] = groupOf.emplace(key, groups.size());
      if (added)
        groups.push_back({i});
      else
        groups[it->second].push_back(i);
    }
    std::mutex printing;
    std::vector<char> done(count, 0);
    unsigned nextToPrint = 0;
    pool.Run(groups.size(), [&](size_t g) {
      for (const unsigned i : groups[g]) {
        convertWithin(items[i]);
        std::lock_guard<std::mutex> lock(printing);
        done[i] = 1;
        for (; nextToPrint < count && done[nextToPrint]; ++nextToPrint) print(items[nextToPrint]);
      }
    });
    counts.mostAtOnce = gate.MostAtOnce();
    counts.retriedAlone = retried;
  }
  {
    const std::lock_guard<std::mutex> lock(g_countsMutex);
    g_lastCounts = counts;
  }
  int converted = 0;
  for (const DirectoryItem& item : items) converted += item.converted ? 1 : 0;
  return converted;
}

int ReadAsciiConfiguration(const CKVRString& path, CKVRPropertyList& asciiKeys) {
  CKVRConfigReader reader;  // closes its file when it goes
  int status = reader.Open(path);
  if (status == 0) status = reader.ReadFlat(asciiKeys, true, true);
  return status;
}

int ReadChannelSelection(const CKVRString& path, CKVRChannelList& selection) {
  CKVRCurveSettings settings;
  const int status = ReadOxdCurveSettings(path, settings);
  if (status == 0) AddSelectionEntries(settings, selection);
  return status;
}

void AddSelectionEntries(const CKVRCurveSettings& settings, CKVRChannelList& selection) {
  for (int i = 0; i < settings.Plots.GetCount(); ++i) {
    const CKVRPlotSettings& plot = settings.Plots[i];
    CKVRChannel& entry = selection[selection.AddChannel()];
    entry.Name = plot.Name;
    entry.Group = plot.Group;
    entry.Selected = plot.Visible == KVR_CURVE_ON;
  }
}
