/*
 * Estimates how much more memory the process can take from the system's available memory, its
 * address-space limit and its control groups. MemoryRoomOfProcess reads the kernel's text files
 * and hands their contents to small parsers, and Least picks the tightest of the three figures.
 * UINT64_MAX stands for a limit that is absent or unreadable, so that it drops out of every
 * minimum.
 */
#include "platform/process_memory.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string_view>

namespace platform {

namespace {

// Reads to the end of the stream instead of asking for a size, because files under /proc report a
// size of 0. A file that cannot be opened gives an empty text, which the parsers treat as having
// no number.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The number after "key:" in a text of "key: value kB" lines, in bytes;
// UINT64_MAX without the key.
uint64_t KilobytesOfKey(const std::string& text, std::string_view key) {
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line(text.data() + at, end - at);
    // The colon must follow the key directly, so a longer key with the same beginning does not
    // match; the size test keeps that index within the line.
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':') {
      std::string_view rest = line.substr(key.size() + 1);
      while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
      uint64_t kb = 0;
      if (std::from_chars(rest.data(), rest.data() + rest.size(), kb).ec != std::errc()) return UINT64_MAX;
      // Saturates instead of wrapping: 2048 kB gives 2097152, and a product beyond 64 bits gives
      // UINT64_MAX.
      return kb > UINT64_MAX / 1024 ? UINT64_MAX : kb * 1024;
    }
    at = end + 1;
  }
  return UINT64_MAX;
}

// A byte count alone on a line ("max" and anything else give UINT64_MAX).
uint64_t Bytes(const std::string& text) {
  uint64_t n = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, n);
  // Parsing stops at the newline that ends the number, so "4096\n" gives 4096.
  return r.ec == std::errc() && r.ptr != text.data() ? n : UINT64_MAX;
}

// The directory of the process's memory controller: the unified hierarchy's
// group, or the memory hierarchy's of the older layout.
std::string GroupDirectory(bool* unified) {
  const std::string cgroups = ReadText("/proc/self/cgroup");
  for (size_t at = 0; at < cgroups.size();) {
    const size_t end = std::min(cgroups.find('\n', at), cgroups.size());
    const std::string_view line(cgroups.data() + at, end - at);
    at = end + 1;
    // A line reads id:controllers:path, and only the first two colons split it, so the path may
    // contain more. From "0::/a/b" comes "/sys/fs/cgroup/a/b". The first matching line decides.
    const size_t first = line.find(':');
    const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string path(line.substr(second + 1));
    if (controllers.empty() && line.substr(0, first) == "0") {
      *unified = true;
      return "/sys/fs/cgroup" + path;
    }
    if (controllers.find("memory") != std::string_view::npos) {
      *unified = false;
      return "/sys/fs/cgroup/memory" + path;
    }
  }
  return std::string();
}

}  // namespace

uint64_t MemoryRoom::Least() const { return std::min({available, addressSpace, controlGroup}); }

uint64_t AvailableFromMeminfo(const std::string& meminfo) { return KilobytesOfKey(meminfo, "MemAvailable"); }

uint64_t MappedFromStatus(const std::string& status) {
  const uint64_t mapped = KilobytesOfKey(status, "VmSize");
  // An unknown size counts as nothing mapped, which leaves the whole limit as room.
  return mapped == UINT64_MAX ? 0 : mapped;
}

uint64_t GroupRoom(const std::string& limit, const std::string& usage) {
  const uint64_t max = Bytes(limit);
  if (max == UINT64_MAX) return UINT64_MAX;
  const uint64_t used = Bytes(usage);
  // A limit of 1000 with 400 used leaves 600; usage above the limit gives 0 rather than a wrapped
  // difference. Unknown usage leaves the full limit.
  return used == UINT64_MAX ? max : (used < max ? max - used : 0);
}

MemoryRoom MemoryRoomOfProcess() {
  MemoryRoom room;
  room.available = AvailableFromMeminfo(ReadText("/proc/meminfo"));
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const uint64_t mapped = MappedFromStatus(ReadText("/proc/self/status"));
    const uint64_t cap = static_cast<uint64_t>(limit.rlim_cur);
    room.addressSpace = mapped < cap ? cap - mapped : 0;
  }
  // A group is bound by its own limit and by every parent's.
  bool unified = false;
  std::string group = GroupDirectory(&unified);
  const size_t root = std::string_view(unified ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory").size();
  // From "/sys/fs/cgroup/a/b" this visits a/b, a and then the mount point itself, where the last
  // slash lies before root and ends the loop. An empty group skips it altogether.
  while (group.size() >= root) {
    const uint64_t r = unified
                           ? GroupRoom(ReadText(group + "/memory.max"), ReadText(group + "/memory.current"))
                           : GroupRoom(ReadText(group + "/memory.limit_in_bytes"),
                                       ReadText(group + "/memory.usage_in_bytes"));
    room.controlGroup = std::min(room.controlGroup, r);
    const size_t slash = group.rfind('/');
    if (slash == std::string::npos || slash < root) break;
    group.resize(slash);
  }
  return room;
}

}  // namespace platform
