/*
 * Reduces a picture to a limited palette with an octree of colours and writes chart pictures as
 * BMP, GIF or JPEG. Quantize feeds each readable pixel to InsertColor and merges nodes whenever
 * the tree holds more leaves than allowed; BuildColorTable then turns the surviving leaves into
 * palette entries, so it must run after Quantize. SaveChartImage checks the size with
 * PictureSizeFits, builds the image from the pixel buffer and uses the quantizer for GIF alone.
 */
#include "app/image_export.h"

#include <cstring>
#include <new>

#include "foundation/status.h"
#include "platform/image.h"

namespace {

constexpr size_t kNodesPerBlock = 512;

}  // namespace

// Two limits are kept: the tree never aims below 16 leaves, while m_outputColors holds the number
// really wanted. With maxColors 4 the tree keeps up to 16 leaves and BuildColorTable averages them
// down to 4. The tree depth is capped at 8, one level per bit of a channel.
CKVRImgQuantizer::CKVRImgQuantizer(uint32_t maxColors, uint32_t colorBits)
    : m_maxColors(maxColors < 16 ? 16 : maxColors),
      m_outputColors(maxColors),
      m_colorBits(colorBits > 7 ? 8 : colorBits) {}

CKVRImgQuantizer::~CKVRImgQuantizer() { FreeTree(m_tree); }

// Takes a released node first, then the next unused one of the newest block, and allocates a block
// only when both run out. m_blockUsed therefore counts in the last block alone.
CKVRImgQuantizer::Node* CKVRImgQuantizer::NewNode(uint32_t level) {
  Node* n = m_freeList;
  if (n != nullptr) {
    m_freeList = n->next;
  } else {
    if (m_blocks.empty() || m_blockUsed == kNodesPerBlock) {
      Node* block = new (std::nothrow) Node[kNodesPerBlock];
      if (block == nullptr) return nullptr;  // the colour is then not counted
      m_blocks.emplace_back(block);
      m_blockUsed = 0;
    }
    n = &m_blocks.back()[m_blockUsed++];
  }
  // Recycled nodes still carry old sums and links, so each node is cleared before use.
  std::memset(static_cast<void*>(n), 0, sizeof(Node));
  if (level == m_colorBits) {
    n->leaf = true;
    ++m_leafCount;
  } else {
    // An inner node joins the list of its level, where MergeDeepestNode finds it. The same next
    // field links the free list, so a node may be in only one of the two lists at a time.
    n->next = m_reducible[level];
    m_reducible[level] = n;
  }
  return n;
}

void CKVRImgQuantizer::ReleaseNode(Node* node) {
  node->next = m_freeList;
  m_freeList = node;
}

void CKVRImgQuantizer::FreeTree(Node*& node) {
  if (node == nullptr) return;
  for (Node*& child : node->children) FreeTree(child);
  ReleaseNode(node);
  node = nullptr;
}

// Walks down from the root, creating missing nodes, until it meets a leaf, which after a merge may
// lie above the full depth. Alpha is averaged but does not choose the path, so colours differing
// only in alpha share a leaf.
void CKVRImgQuantizer::InsertColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const uint32_t key = (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
  Node* leaf = (m_lastLeaf != nullptr && key == m_lastColor) ? m_lastLeaf : nullptr;
  if (leaf == nullptr) {
    Node** slot = &m_tree;
    for (uint32_t level = 0;; ++level) {
      if (*slot == nullptr) {
        *slot = NewNode(level);
        if (*slot == nullptr) return;
      }
      Node* node = *slot;
      if (node->leaf) {
        leaf = node;
        break;
      }
      // Each level takes one bit per channel, highest first, as red, green, blue. For r=200,
      // g=100, b=50 the top bits 1, 0, 0 give child 4 and the next bits 1, 1, 0 give child 6.
      const uint32_t shift = 7 - level;
      const uint32_t mask = 0x80u >> level;
      const uint32_t child =
          (((r & mask) >> shift) << 2) | (((g & mask) >> shift) << 1) | ((b & mask) >> shift);
      slot = &node->children[child];
    }
    m_lastLeaf = leaf;
    m_lastColor = key;
  }
  ++leaf->pixelCount;
  leaf->rSum += r;
  leaf->gSum += g;
  leaf->bSum += b;
  leaf->aSum += a;
}

// Folds the children of one inner node into it and makes it a leaf. Because the deepest level with
// a listed node is taken, the children are all leaves, and no node still in a reducible list gets
// released.
bool CKVRImgQuantizer::MergeDeepestNode() {
  if (m_colorBits == 0) return false;
  uint32_t level = m_colorBits - 1;
  while (level > 0 && m_reducible[level] == nullptr) --level;
  Node* node = m_reducible[level];
  if (node == nullptr) return false;
  m_reducible[level] = node->next;
  node->next = nullptr;

  uint64_t r = 0, g = 0, b = 0, a = 0;
  uint32_t merged = 0;
  for (Node*& child : node->children) {
    if (child == nullptr) continue;
    node->pixelCount += child->pixelCount;
    r += child->rSum;
    g += child->gSum;
    b += child->bSum;
    a += child->aSum;
    ++merged;
    FreeTree(child);
  }
  node->rSum = r;
  node->gSum = g;
  node->bSum = b;
  node->aSum = a;
  node->leaf = true;
  // The node itself becomes a leaf and its children vanish: 257 leaves with 3 merged give 255. A
  // single child leaves the count unchanged, which is why the caller loops.
  m_leafCount = m_leafCount + 1 - merged;
  m_lastLeaf = nullptr;  // the previous pixel's leaf may have gone
  return true;
}

bool CKVRImgQuantizer::Quantize(const void* dib) {
  if (dib == nullptr) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof h);
  const int bits = h.biBitCount;
  if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || h.biWidth < 0) return false;
  const int64_t width = h.biWidth;
  const int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
  // Rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, hence 16 bytes.
  const int64_t stride = ((width * bits + 31) / 32) * 4;
  // A palette picture without a colour count has the full table of its depth.
  const uint32_t tableSize = bits == 24 ? h.biClrUsed : h.biClrUsed != 0 ? h.biClrUsed : 1u << bits;
  const uint8_t* table = static_cast<const uint8_t*>(dib) + h.biSize;
  const uint8_t* rows = table + size_t(tableSize) * 4;
  const auto insert = [this](uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    InsertColor(r, g, b, a);
    while (m_leafCount > m_maxColors)
      if (!MergeDeepestNode()) break;
  };
  for (int64_t y = 0; y < height; ++y) {
    if (bits == 24) {
      const uint8_t* p = rows + y * stride;
      for (int64_t x = 0; x < width; ++x, p += 3) insert(p[2], p[1], p[0], 0);
      continue;
    }
    for (int64_t x = 0; x < width; ++x) {
      const uint32_t index = PixelPaletteIndex(x, y, bits, stride, rows);
      if (index >= tableSize) continue;              // no colour of the table
      const uint8_t* q = table + size_t(index) * 4;  // blue, green, red, reserved
      insert(q[2], q[1], q[0], q[3]);
    }
  }
  return true;
}

uint32_t CKVRImgQuantizer::PixelPaletteIndex(int64_t x, int64_t y, int bits, int64_t stride,
                                             const uint8_t* pixels) {
  const uint8_t* row = pixels + y * stride;
  switch (bits) {
    case 8: return row[x];
    case 4: return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    default: return 0;
  }
}

// Visits the leaves depth first in child order; index runs on through the recursion and stops at
// capacity. Means are rounded to nearest, so a sum of 301 over 2 pixels gives 151.
void CKVRImgQuantizer::CollectPalette(const Node* node, RGBQUAD* palette, uint32_t& index, uint32_t capacity,
                                      uint32_t* counts) const {
  if (node == nullptr) return;
  if (node->leaf) {
    if (index >= capacity) return;
    auto mean = [node](uint64_t sum) -> BYTE {
      if (node->pixelCount == 0) return 0;
      const double v = double(sum) / double(node->pixelCount) + 0.5;
      return BYTE(v > 255.0 ? 255.0 : v);
    };
    palette[index].rgbRed = mean(node->rSum);
    palette[index].rgbGreen = mean(node->gSum);
    palette[index].rgbBlue = mean(node->bSum);
    palette[index].rgbReserved = mean(node->aSum);
    if (counts != nullptr) counts[index] = node->pixelCount;
    ++index;
    return;
  }
  for (const Node* child : node->children) CollectPalette(child, palette, index, capacity, counts);
}

void CKVRImgQuantizer::BuildColorTable(RGBQUAD* table) {
  if (table == nullptr) return;
  uint32_t index = 0;
  if (m_outputColors >= 16) {
    CollectPalette(m_tree, table, index, m_outputColors, nullptr);
    return;
  }
  // For fewer than 16 colours, neighbouring leaves are grouped and averaged, weighted by their
  // pixel counts. With 10 leaves and 4 colours the groups are 0-1, 2-4, 5-6 and 7-9. When the
  // leaves already fit they are copied, and the remaining entries of the table stay untouched.
  RGBQUAD temp[16];
  uint32_t counts[16] = {};
  CollectPalette(m_tree, temp, index, 16, counts);
  const uint32_t leaves = index;
  const uint32_t n = m_outputColors;
  if (leaves > n) {
    for (uint32_t j = 0; j < n; ++j) {
      const uint32_t from = j * leaves / n;
      const uint32_t to = (j + 1) * leaves / n;
      uint64_t r = 0, g = 0, b = 0, a = 0, total = 0;
      for (uint32_t k = from; k < to; ++k) {
        r += uint64_t(temp[k].rgbRed) * counts[k];
        g += uint64_t(temp[k].rgbGreen) * counts[k];
        b += uint64_t(temp[k].rgbBlue) * counts[k];
        a += uint64_t(temp[k].rgbReserved) * counts[k];
        total += counts[k];
      }
      auto clamp = [total](uint64_t sum) -> BYTE {
        if (total == 0) return 0;
        const uint64_t v = sum / total;
        return BYTE(v > 255 ? 255 : v);
      };
      table[j].rgbRed = clamp(r);
      table[j].rgbGreen = clamp(g);
      table[j].rgbBlue = clamp(b);
      table[j].rgbReserved = clamp(a);
    }
  } else {
    for (uint32_t k = 0; k < leaves; ++k) table[k] = temp[k];
  }
}

bool PictureSizeFits(int w, int h, KVRFormatId formatId) {
  // The product is taken in 64 bits so that two large sides cannot overflow int.
  if (w < 1 || h < 1 || w > CKVRImage::kMaxSide || h > CKVRImage::kMaxSide ||
      int64_t(w) * h > CKVRImage::kMaxPixels)
    return false;
  if (formatId == KVR_FORMAT_GIF && (w > CKVRImage::kMaxGifSide || h > CKVRImage::kMaxGifSide)) return false;
  // Any format other than BMP and GIF gets the JPEG limit, matching the last branch of
  // SaveChartImage.
  if (formatId != KVR_FORMAT_BMP && formatId != KVR_FORMAT_GIF &&
      (w > CKVRImage::kMaxJpegSide || h > CKVRImage::kMaxJpegSide))
    return false;
  return true;
}

int SaveChartImage(const CKVRString& destinationPath, const CKVRPixelBuffer& picture, KVRFormatId formatId) {
  const int w = picture.GetWidth();
  const int h = picture.GetHeight();
  // Refuse what no file can hold before anything is allocated or written.
  if (!picture.HasPixels() || !PictureSizeFits(w, h, formatId)) return KVR_ERR_IMAGE;

  try {
    CKVRImage image;
    // The buffer holds R, G, B, X; the image wants B, G, R. Swap, flip (row 0
    // is the top) and packing happen in the one pass that builds the image.
    if (!image.CreateFromArray(reinterpret_cast<const uint8_t*>(picture.GetPixels()), w, h, 32, 4 * w, true,
                               true))
      return KVR_ERR_IMAGE;
    bool saved = false;
    if (formatId == KVR_FORMAT_BMP) {
      saved = image.Save(destinationPath.CStr(), CKVRImage::kFormatBmp);
    } else if (formatId == KVR_FORMAT_GIF) {
      // The transparent colour is read before the reduction to 8 bits and looked up again
      // afterwards, since its index depends on the new palette.
      const bool transparent = image.IsTransparent();
      const RGBQUAD transColor = image.GetTransColor();
      // Zeroed because a picture with fewer than 256 colours fills only the first entries.
      RGBQUAD table[256] = {};
      {
        CKVRImgQuantizer quantizer(256, 7);
        quantizer.Quantize(image.GetDIB());
        quantizer.BuildColorTable(table);
      }
      image.DecreaseBpp(8, false, table, 256);
      if (!image.AlphaPaletteIsValid()) image.AlphaPaletteEnable(false);
      if (transparent) image.SetTransIndex(image.GetNearestIndex(transColor));
      saved = image.Save(destinationPath.CStr(), CKVRImage::kFormatGif);
    } else {
      image.SetJpegQuality(100);
      saved = image.Save(destinationPath.CStr(), CKVRImage::kFormatJpg);
    }
    return saved ? 0 : KVR_ERR_IMAGE;
  } catch (const std::bad_alloc&) {
    return KVR_ERR_IMAGE;
  }
}
