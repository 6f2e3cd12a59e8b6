// CKVRChannelList: the ordered channels of a measurement, of the chart window
// and of the writers' working copies; also the form of a channel selection
// (entries with Name, Group and Selected).
//
// Each entry carries an ownership flag; owned channels are deleted when their
// entry is removed, the list cleared or destroyed. Every operation here adds
// owned entries. The list is not copyable: Assign makes owned deep copies.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/kvrstring.h"
#include "foundation/timestamp.h"
#include "model/channel.h"
#include "platform/work_count.h"

class CKVRChannelList {
 public:
  CKVRChannelList() = default;
  CKVRChannelList(const CKVRChannelList&) = delete;
  CKVRChannelList& operator=(const CKVRChannelList&) = delete;
  CKVRChannelList(CKVRChannelList&& other) noexcept;
  CKVRChannelList& operator=(CKVRChannelList&& other) noexcept;
  ~CKVRChannelList();

  // ---- Entries -------------------------------------------------------------
  uint32_t GetCount() const { return static_cast<uint32_t>(entries_.size()); }
  bool IsEmpty() const { return entries_.empty(); }
  // Unchecked for index < GetCount().
  CKVRChannel& operator[](uint32_t index) {
    ++g_workCount.channelsReached;
    return *entries_[index];
  }
  const CKVRChannel& operator[](uint32_t index) const {
    ++g_workCount.channelsReached;
    return *entries_[index];
  }
  // Null for an index outside the list.
  CKVRChannel* GetAt(uint32_t index) {
    ++g_workCount.channelsReached;
    return index < entries_.size() ? entries_[index] : nullptr;
  }
  const CKVRChannel* GetAt(uint32_t index) const {
    ++g_workCount.channelsReached;
    return index < entries_.size() ? entries_[index] : nullptr;
  }
  bool IsOwned(uint32_t index) const { return index < owned_.size() && owned_[index]; }

  // ---- Building ------------------------------------------------------------
  uint32_t AddChannel();  // a new default channel; returns its index
  uint32_t AppendCopy(const CKVRChannel& channel);
  // Inserts before index; an index past the end appends.
  void InsertCopy(const CKVRChannel& channel, uint32_t index);
  void Assign(const CKVRChannelList& other);

  // ---- Removing ------------------------------------------------------------
  void RemoveAt(uint32_t index);  // ignored outside the list
  void Clear();
  void RemoveUnselected();
  // Removes channel k when selection entry k is not selected; channels past
  // the end of the selection stay; a null or empty selection keeps all.
  void ApplySelection(const CKVRChannelList* selection);

  // ---- Queries and bulk settings -------------------------------------------
  CKVRChannel* FindById(int32_t id);
  const CKVRChannel* FindById(int32_t id) const;
  uint32_t GetMaxLength() const;
  CKVRTimeStamp GetEarliestStart() const;
  CKVRTimeStamp GetEarliestFirstSampleTime() const;
  CKVRString GetXUnit() const;
  void SetStartTime(const CKVRTimeStamp& t);
  // DisplayName = Name, or Name@k for the k-th earlier channel of that name.
  void MakeUniqueNames();
  void DetectEquidistant();

  CKVRString Name;  // title of the list (written by the DASYLab writer)

 private:
  std::vector<CKVRChannel*> entries_;
  std::vector<bool> owned_;
};
