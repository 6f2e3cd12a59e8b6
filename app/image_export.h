// Saving the rendered chart as a BMP, GIF or JPEG picture, and the octree
// colour quantizer that gives GIF pictures their 256-colour palette.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formats/format_id.h"
#include "foundation/kvrstring.h"
#include "foundation/pixel_buffer.h"
#include "platform/gdi_types.h"

// Writes the picture under the destination path: BMP with its full colours,
// GIF reduced to 256 colours by CKVRImgQuantizer, any other id JPEG at
// quality 100. 0, or KVR_ERR_IMAGE when the picture is empty, too large for
// the format, or cannot be built or saved.
int SaveChartImage(const CKVRString& destinationPath, const CKVRPixelBuffer& picture, KVRFormatId formatId);

// Whether a picture of this size can be saved for the id at all, so that a
// conversion can refuse it before it draws.
bool PictureSizeFits(int width, int height, KVRFormatId formatId);

class CKVRImgQuantizer {
 public:
  CKVRImgQuantizer(uint32_t maxColors, uint32_t colorBits);
  virtual ~CKVRImgQuantizer();
  CKVRImgQuantizer(const CKVRImgQuantizer&) = delete;
  CKVRImgQuantizer& operator=(const CKVRImgQuantizer&) = delete;

  // Feeds every pixel of a device-independent bitmap (header, colour table,
  // rows bottom-up) into the tree: 24-bit pixels by their colour, 1-, 4- and
  // 8-bit ones through the colour table; false for any other depth.
  bool Quantize(const void* dib);
  // The colour-table index of pixel (x, y) of a palette picture of that depth
  // whose rows are stride bytes apart; 0 for other depths.
  static uint32_t PixelPaletteIndex(int64_t x, int64_t y, int bits, int64_t stride, const uint8_t* pixels);
  // Writes the palette (as many entries as the requested colour count).
  void BuildColorTable(RGBQUAD* table);

  uint32_t GetLeafCount() const { return m_leafCount; }

 private:
  struct Node {
    bool leaf;
    uint32_t pixelCount;
    // 64-bit sums: one leaf may gather far more than 2^32 / 255 pixels.
    uint64_t rSum, gSum, bSum, aSum;
    Node* children[8];
    Node* next;
  };

  void InsertColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  Node* NewNode(uint32_t level);
  bool MergeDeepestNode();
  void CollectPalette(const Node* node, RGBQUAD* palette, uint32_t& index, uint32_t capacity,
                      uint32_t* counts) const;
  void FreeTree(Node*& node);
  void ReleaseNode(Node* node);

  Node* m_tree = nullptr;
  uint32_t m_leafCount = 0;
  Node* m_reducible[9] = {};
  uint32_t m_maxColors;
  uint32_t m_outputColors;
  uint32_t m_colorBits;

  // Nodes come from blocks and go back to a free list: merges free nodes and
  // new colours take them again, without a heap call per node.
  std::vector<std::unique_ptr<Node[]>> m_blocks;
  size_t m_blockUsed = 0;
  Node* m_freeList = nullptr;
  // The leaf that took the previous pixel; runs of one colour skip the descent.
  Node* m_lastLeaf = nullptr;
  uint32_t m_lastColor = 0;
};
