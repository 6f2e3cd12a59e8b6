// Channels owned by a chart test, one unit each so that every channel gets a
// sub-window of its own; the chart takes them as a list of pointers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/channel.h"

namespace test {

class ChartChannels {
 public:
  // Channel k is named "ck" with unit "uk"; sample i of it is value(k, i).
  template <typename Value>
  ChartChannels(int count, int samples, Value value) {
    for (int k = 0; k < count; ++k) {
      auto c = std::make_unique<CKVRChannel>();
      c->Name = ("c" + std::to_string(k)).c_str();
      c->Unit = ("u" + std::to_string(k)).c_str();
      for (int i = 0; i < samples; ++i) c->AppendValue(value(k, i));
      m_items.push_back(std::move(c));
    }
  }

  std::vector<CKVRChannel*> List() const {
    std::vector<CKVRChannel*> out;
    for (const auto& c : m_items) out.push_back(c.get());
    return out;
  }
  CKVRChannel& operator[](size_t k) const { return *m_items[k]; }

 private:
  std::vector<std::unique_ptr<CKVRChannel>> m_items;
};

}  // namespace test
