// What memory the process may still take: the least of what the system
// reports available, what the address-space limit leaves beside what is
// mapped already, and what the memory limit of the process's control group
// leaves beside what the group uses.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct MemoryRoom {
  uint64_t available = UINT64_MAX;     // the system's available memory
  uint64_t addressSpace = UINT64_MAX;  // the address-space limit less what is mapped
  uint64_t controlGroup = UINT64_MAX;  // the group's memory limit less its use
  uint64_t Least() const;
};

MemoryRoom MemoryRoomOfProcess();

// The parts, from the texts of /proc/meminfo, /proc/self/status and the
// group's limit and use (empty where a text is missing: no bound from it);
// for the tests.
uint64_t AvailableFromMeminfo(const std::string& meminfo);
uint64_t MappedFromStatus(const std::string& status);
uint64_t GroupRoom(const std::string& limit, const std::string& usage);

}  // namespace platform
