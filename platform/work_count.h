// Work counted on each thread where a reader could repeat it once for every
// entry of its input: the bytes read through the file streams, the entries
// compared by the searches of property lists and settings trees (and the
// candidates of the X axis' step search), the channel-list entries reached
// by their index, the glyph pixels the text engine renders, the samples that
// the value searches of a channel step over, and the years a date decoding
// steps through. Each count is one addition where the work is done anyway;
// tests take the counts before and after a read and hold the growth of the
// work against the growth of the input.
#pragma once

#include <cstdint>

struct KVRWorkCount {
  uint64_t bytesRead = 0;
  uint64_t entriesCompared = 0;
  uint64_t channelsReached = 0;
  uint64_t glyphPixels = 0;  // pixels of glyph bitmaps rendered and walked
  uint64_t samplesVisited = 0;
  uint64_t yearsStepped = 0;

  uint64_t Total() const {
    return bytesRead + entriesCompared + channelsReached + glyphPixels + samplesVisited + yearsStepped;
  }
};

inline thread_local KVRWorkCount g_workCount;
