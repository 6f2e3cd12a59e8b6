// CKVRChannelList: owned channel entries, selections and list-wide queries.
#include "model/channel_list.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

CKVRChannelList::CKVRChannelList(CKVRChannelList&& other) noexcept
    : Name(std::move(other.Name)), entries_(std::move(other.entries_)), owned_(std::move(other.owned_)) {
  // The channels now belong to this list. The source must end up empty, or its destructor would
  // delete them a second time.
  other.entries_.clear();
  other.owned_.clear();
}

CKVRChannelList& CKVRChannelList::operator=(CKVRChannelList&& other) noexcept {
  // On self-assignment Clear would delete the very channels that are to be moved.
  if (this != &other) {
    Clear();
    Name = std::move(other.Name);
    entries_ = std::move(other.entries_);
    owned_ = std::move(other.owned_);
    other.entries_.clear();
    other.owned_.clear();
  }
  return *this;
}

CKVRChannelList::~CKVRChannelList() { Clear(); }

// entries_ and owned_ run in parallel: the flag at an index says whether the list deletes the
// channel there. Both must change together. release() hands the new channel over to that flag.
uint32_t CKVRChannelList::AddChannel() {
  auto channel = std::make_unique<CKVRChannel>();
  entries_.push_back(channel.get());
  owned_.push_back(true);
  channel.release();
  return GetCount() - 1;
}

uint32_t CKVRChannelList::AppendCopy(const CKVRChannel& channel) {
  auto copy = std::make_unique<CKVRChannel>(channel);
  entries_.push_back(copy.get());
  owned_.push_back(true);
  copy.release();
  return GetCount() - 1;
}

void CKVRChannelList::InsertCopy(const CKVRChannel& channel, uint32_t index) {
  // An index past the end appends: with 3 entries, 9 becomes 3.
  if (index > entries_.size()) index = GetCount();
  auto copy = std::make_unique<CKVRChannel>(channel);
  entries_.insert(entries_.begin() + index, copy.get());
  owned_.insert(owned_.begin() + index, true);
  copy.release();
}

void CKVRChannelList::Assign(const CKVRChannelList& other) {
  // Clear would otherwise destroy the source before it is copied.
  if (&other == this) return;
  Clear();
  entries_.reserve(other.entries_.size());
  owned_.reserve(other.entries_.size());
  // The copies are owned here even where the other list does not own its entry.
  for (const CKVRChannel* channel : other.entries_) AppendCopy(*channel);
}

// Later entries move down by one, so indices held by a caller shift. A channel that is not owned
// is dropped from the list but not deleted.
void CKVRChannelList::RemoveAt(uint32_t index) {
  if (index >= entries_.size()) return;
  if (owned_[index]) delete entries_[index];
  entries_.erase(entries_.begin() + index);
  owned_.erase(owned_.begin() + index);
}

void CKVRChannelList::Clear() {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (owned_[i]) delete entries_[i];
  entries_.clear();
  owned_.clear();
}

// Compacts in place and keeps the order. kept never runs ahead of i, so no unread entry is
// overwritten; the resize then cuts off pointers that were moved or deleted.
void CKVRChannelList::RemoveUnselected() {
  size_t kept = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i]->Selected) {
      entries_[kept] = entries_[i];
      owned_[kept] = owned_[i];
      ++kept;
    } else if (owned_[i]) {
      delete entries_[i];
    }
  }
  entries_.resize(kept);
  owned_.resize(kept);
}

// After a removal the next entry slides into place i, so only j advances. With flags 1, 0, 1 on A,
// B, C, B goes and C, now at 1, meets the third flag. Entries beyond the end of the selection
// stay.
void CKVRChannelList::ApplySelection(const CKVRChannelList* selection) {
  if (!selection) return;
  uint32_t i = 0;
  for (uint32_t j = 0; i < GetCount() && j < selection->GetCount(); ++j) {
    if ((*selection)[j].Selected) {
      ++i;
    } else {
      RemoveAt(i);
    }
  }
}

// The first match wins if ids repeat; null if there is none.
CKVRChannel* CKVRChannelList::FindById(int32_t id) {
  for (CKVRChannel* channel : entries_)
    if (channel->Id == id) return channel;
  return nullptr;
}

const CKVRChannel* CKVRChannelList::FindById(int32_t id) const {
  for (const CKVRChannel* channel : entries_)
    if (channel->Id == id) return channel;
  return nullptr;
}

uint32_t CKVRChannelList::GetMaxLength() const {
  uint32_t n = 0;
  for (const CKVRChannel* channel : entries_)
    if (channel->Length > n) n = channel->Length;
  return n;
}

CKVRTimeStamp CKVRChannelList::GetEarliestStart() const {
  if (entries_.empty()) return CKVRTimeStamp();
  CKVRTimeStamp earliest = entries_[0]->StartTime;
  for (const CKVRChannel* channel : entries_)
    if (channel->StartTime.IsBefore(earliest)) earliest = channel->StartTime;
  return earliest;
}

// Channels without samples are skipped; if all are empty, the first entry's answer is returned.
// The found flag keeps the default time stamp from competing as the earliest.
CKVRTimeStamp CKVRChannelList::GetEarliestFirstSampleTime() const {
  if (entries_.empty()) return CKVRTimeStamp();
  bool found = false;
  CKVRTimeStamp earliest;
  for (const CKVRChannel* channel : entries_) {
    if (channel->Length == 0) continue;
    const CKVRTimeStamp t = channel->GetFirstSampleTime();
    if (!found || t.IsBefore(earliest)) earliest = t;
    found = true;
  }
  return found ? earliest : entries_[0]->GetFirstSampleTime();
}

CKVRString CKVRChannelList::GetXUnit() const {
  if (entries_.empty()) return CKVRString("s");
  // The first explicit channel decides, even if it is not the first entry.
  for (const CKVRChannel* channel : entries_)
    if (channel->XMode == KVR_XMODE_EXPLICIT) return channel->XUnit;
  return entries_[0]->XUnit;
}

void CKVRChannelList::SetStartTime(const CKVRTimeStamp& t) {
  for (CKVRChannel* channel : entries_) channel->StartTime = t;
}

void CKVRChannelList::MakeUniqueNames() {
  std::map<std::string, int32_t> seen;
  for (CKVRChannel* channel : entries_) {
    const std::string key(channel->Name.CStr(), static_cast<size_t>(channel->Name.GetLength()));
    const int32_t k = seen[key]++;
    if (k == 0) {
      channel->DisplayName = channel->Name;
    } else {
      CKVRString name = channel->Name;
      name << '@' << k;
      channel->DisplayName = name;
    }
  }
}

// Each channel is judged alone, so the list may end up with both x modes.
void CKVRChannelList::DetectEquidistant() {
  for (CKVRChannel* channel : entries_) channel->DetectEquidistant();
}
