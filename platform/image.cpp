/*
 * Keeps a picture as one contiguous device-independent bitmap in m_dib: the header, a 256-entry
 * palette at 8 bits, then padded rows from the bottom up. CreateFromArray fills it at 24 bits,
 * DecreaseBpp can exchange it for an 8-bit form, and Save passes it to the writer for the chosen
 * format. PixelOffset, GetPalette and GetRow locate data through m_bpp and m_stride, so those
 * fields must change together with m_dib. Each writer fills a replacement file that is accepted
 * only if the encoding and the final close succeed.
 */
#include "platform/image.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

#include <gif_lib.h>
#include <jpeglib.h>

#include "platform/posix_fs.h"

namespace {

constexpr size_t kHeaderSize = sizeof(BITMAPINFOHEADER);

std::string OsPath(const char* path) {
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

// Rounds a row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 is 4
// units, so 16 bytes. The product is formed in 64 bits to avoid overflow.
int RowStride(int width, int bits) { return int(((int64_t(width) * bits + 31) / 32) * 4); }

// Shifting the bytes out makes the result independent of the host's byte order.
void PutLE16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void PutLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// A picture file written under a temporary name: Close puts it in the
// destination's place when everything was written, and a file that was not
// completed is removed, also when it goes without a Close.
struct PictureFile {
  FILE* f = nullptr;
  platform::ReplacementFile replacement;
  bool Open(const char* osPath) {
    f = platform::OpenReplacement(osPath, &replacement);
    return f != nullptr;
  }
  // This also runs after Close, when f is already null, so FinishReplacement has to accept a
  // replacement that was finished before.
  ~PictureFile() {
    if (f != nullptr) std::fclose(f);
    platform::FinishReplacement(&replacement, false);
  }
  // A failed flush or close counts as a failed write.
  bool Close(bool written) {
    FILE* g = f;
    // Cleared first, so that the destructor cannot close the same stream twice.
    f = nullptr;
    if (g == nullptr) return false;
    const bool flushed = std::fflush(g) == 0 && !std::ferror(g);
    // A statement of its own, so the stream is closed even when the flush failed.
    const bool closed = std::fclose(g) == 0;
    return platform::FinishReplacement(&replacement, written && flushed && closed);
  }
};

// Nearest-palette lookup memoised per 24-bit colour. The tables are calloc'ed
// so that only the pages a picture's colours touch are ever backed.
class NearestColourCache {
 public:
  NearestColourCache(const RGBQUAD* palette, int colours) : m_palette(palette), m_colours(colours) {
    // One bit for each of the 2^24 colours takes 2^21 bytes; the index table takes a full byte per
    // colour.
    m_known.reset(static_cast<uint8_t*>(std::calloc(1 << 21, 1)));
    m_index.reset(static_cast<uint8_t*>(std::calloc(1 << 24, 1)));
  }
  // Lookup uses both tables unchecked, so this must be true before the first call.
  bool Ok() const { return m_known && m_index; }
  uint8_t Lookup(uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t key = (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
    uint8_t& bits = m_known.get()[key >> 3];
    const uint8_t bit = uint8_t(1u << (key & 7));
    // The separate bit is needed because index 0 is a valid answer and cannot mark an empty slot.
    // Key 10, for instance, is bit 2 of byte 1.
    if (bits & bit) return m_index.get()[key];
    const uint8_t idx = Search(m_palette, m_colours, r, g, b);
    m_index.get()[key] = idx;
    bits |= bit;
    return idx;
  }
  static uint8_t Search(const RGBQUAD* palette, int colours, int r, int g, int b) {
    int best = 0;
    // Larger than the greatest possible distance, 3 * 255 * 255 = 195075, so the first entry is
    // accepted at once. The strict comparison below then keeps the lowest index on a tie.
    int bestDist = 1 << 30;
    for (int i = 0; i < colours; ++i) {
      const int dr = palette[i].rgbRed - r;
      const int dg = palette[i].rgbGreen - g;
      const int db = palette[i].rgbBlue - b;
      const int d = dr * dr + dg * dg + db * db;
      if (d < bestDist) {
        bestDist = d;
        best = i;
        if (d == 0) break;
      }
    }
    return uint8_t(best);
  }

 private:
  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  // Borrowed, not copied: the palette must outlive the cache.
  const RGBQUAD* m_palette;
  int m_colours;
  std::unique_ptr<uint8_t, FreeDeleter> m_known;
  std::unique_ptr<uint8_t, FreeDeleter> m_index;
};

}  // namespace

bool CKVRImage::CreateFromArray(const uint8_t* pixels, int width, int height, int bitsPerPixel, int pitch,
                                bool flipRows, bool swapRedBlue) {
  // Emptying the image first means that every refusal below leaves it empty, even if it held a
  // picture before.
  Destroy();
  if (pixels == nullptr || (bitsPerPixel != 24 && bitsPerPixel != 32)) return false;
  // The pixel limit is a separate test because two sides of 16384 would give 2^28 pixels, four
  // times what is allowed.
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
      int64_t(width) * height > kMaxPixels)
    return false;
  const int inBytes = bitsPerPixel / 8;
  // This refuses a negative pitch as well.
  if (int64_t(pitch) < int64_t(width) * inBytes) return false;

  const int stride = RowStride(width, 24);
  // The zero fill also sets the padding at the end of each row, which the copy loop does not
  // touch.
  m_dib.assign(kHeaderSize + size_t(stride) * size_t(height), 0);
  BITMAPINFOHEADER h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = 24;
  h.biSizeImage = DWORD(size_t(stride) * size_t(height));
  std::memcpy(m_dib.data(), &h, kHeaderSize);
  m_width = width;
  m_height = height;
  m_bpp = 24;
  m_stride = stride;
  m_transIndex = -1;
  m_alphaPalette = false;

  // Flip, packing and byte order in one pass over the rows.
  const int first = swapRedBlue ? 2 : 0;
  const int third = swapRedBlue ? 0 : 2;
  uint8_t* out = m_dib.data() + kHeaderSize;
  for (int j = 0; j < height; ++j) {
    // Row 0 of the bitmap is the bottom of the picture, so a top-down array is read from its end:
    // with height 3, j = 0 takes source row 2.
    const int srcRow = flipRows ? height - 1 - j : j;
    const uint8_t* in = pixels + size_t(srcRow) * size_t(pitch);
    uint8_t* o = out + size_t(j) * size_t(stride);
    for (int x = 0; x < width; ++x, in += inBytes, o += 3) {
      o[0] = in[first];
      o[1] = in[1];
      o[2] = in[third];
    }
  }
  return true;
}

void CKVRImage::Destroy() {
  // Swapping with a temporary releases the memory, which clear() need not do. The JPEG quality is
  // a setting and survives.
  std::vector<uint8_t>().swap(m_dib);
  m_width = m_height = m_bpp = m_stride = 0;
  m_transIndex = -1;
  m_alphaPalette = false;
}

// The rows begin at byte 40 for 24 bits and at 40 + 1024 = 1064 for 8 bits.
size_t CKVRImage::PixelOffset() const { return kHeaderSize + (m_bpp == 8 ? 256 * sizeof(RGBQUAD) : 0); }

const RGBQUAD* CKVRImage::GetPalette() const {
  if (m_bpp != 8) return nullptr;
  // Points into m_dib, so it is dead once the image is destroyed or rebuilt.
  return reinterpret_cast<const RGBQUAD*>(m_dib.data() + kHeaderSize);
}

const uint8_t* CKVRImage::GetRow(int rowFromBottom) const {
  if (m_dib.empty() || rowFromBottom < 0 || rowFromBottom >= m_height) return nullptr;
  return m_dib.data() + PixelOffset() + size_t(rowFromBottom) * size_t(m_stride);
}

RGBQUAD CKVRImage::GetTransColor() const {
  // Without a palette or a transparent index the result is all zeros, which looks like black;
  // IsTransparent tells whether an index is set.
  RGBQUAD c;
  const RGBQUAD* pal = GetPalette();
  if (pal != nullptr && m_transIndex >= 0 && m_transIndex < 256) c = pal[m_transIndex];
  return c;
}

// The index is not tied to the current depth: it may be set on a 24-bit image, and DecreaseBpp
// keeps it.
void CKVRImage::SetTransIndex(int index) { m_transIndex = (index >= 0 && index < 256) ? index : -1; }

uint8_t CKVRImage::GetNearestIndex(RGBQUAD colour) const {
  const RGBQUAD* pal = GetPalette();
  if (pal == nullptr) return 0;
  // All 256 entries are searched, so after a reduction with fewer colours the zero-filled rest of
  // the table counts as black.
  return NearestColourCache::Search(pal, 256, colour.rgbRed, colour.rgbGreen, colour.rgbBlue);
}

bool CKVRImage::DecreaseBpp(int bits, bool errorDiffusion, const RGBQUAD* palette, int colours) {
  if (m_bpp != 24 || bits != 8 || errorDiffusion || palette == nullptr || colours < 1 || colours > 256)
    return false;
  NearestColourCache cache(palette, colours);
  if (!cache.Ok()) return false;
  const int stride = RowStride(m_width, 8);
  // The new bitmap is built beside the old one, which GetRow still reads and which stays intact if
  // this allocation throws. The table has 256 entries whatever the number of colours, because
  // PixelOffset assumes that size.
  std::vector<uint8_t> dib(kHeaderSize + 256 * sizeof(RGBQUAD) + size_t(stride) * size_t(m_height), 0);
  BITMAPINFOHEADER h;
  h.biWidth = m_width;
  h.biHeight = m_height;
  h.biBitCount = 8;
  h.biSizeImage = DWORD(size_t(stride) * size_t(m_height));
  h.biClrUsed = 256;
  std::memcpy(dib.data(), &h, kHeaderSize);
  std::memcpy(dib.data() + kHeaderSize, palette, size_t(colours) * sizeof(RGBQUAD));
  uint8_t* out = dib.data() + kHeaderSize + 256 * sizeof(RGBQUAD);
  for (int j = 0; j < m_height; ++j) {
    const uint8_t* in = GetRow(j);
    uint8_t* o = out + size_t(j) * size_t(stride);
    // Chart pictures are mostly runs of one colour: reuse the previous answer.
    int lastKey = -1;
    uint8_t lastIndex = 0;
    for (int x = 0; x < m_width; ++x, in += 3) {
      // The key lies in 0..0xFFFFFF, so the starting value -1 matches no colour and the first
      // pixel of a row is looked up.
      const int key = (in[2] << 16) | (in[1] << 8) | in[0];
      if (key != lastKey) {
        lastIndex = cache.Lookup(in[2], in[1], in[0]);
        lastKey = key;
      }
      o[x] = lastIndex;
    }
  }
  // The depth and stride may change only now, since GetRow needed the old values throughout the
  // loop.
  m_dib.swap(dib);
  m_bpp = 8;
  m_stride = stride;
  return true;
}

bool CKVRImage::Save(const char* path, int format) const {
  if (path == nullptr || *path == '\0' || m_dib.empty()) return false;
  const std::string osPath = OsPath(path);
  bool ok = false;
  switch (format) {
    case kFormatBmp: ok = SaveBmp(osPath.c_str()); break;
    case kFormatGif: ok = SaveGif(osPath.c_str()); break;
    case kFormatJpg: ok = SaveJpeg(osPath.c_str()); break;
    default: return false;
  }
  return ok;
}

bool CKVRImage::SaveBmp(const char* osPath) const {
  const size_t pixelOffset = PixelOffset();
  const uint64_t fileSize = 14 + uint64_t(m_dib.size());
  // The size field of a BMP file has 32 bits.
  if (fileSize > 0xFFFFFFFFu) return false;
  PictureFile file;
  if (!file.Open(osPath)) return false;

  uint8_t head[14 + kHeaderSize];
  head[0] = 'B';
  head[1] = 'M';
  PutLE32(head + 2, uint32_t(fileSize));
  PutLE32(head + 6, 0);
  // Gives 54 for a 24-bit image and 1078 for one with a palette.
  PutLE32(head + 10, uint32_t(14 + pixelOffset));
  // The info header field by field, little-endian as the format stores it.
  uint8_t* ih = head + 14;
  PutLE32(ih + 0, 40);
  PutLE32(ih + 4, uint32_t(m_width));
  PutLE32(ih + 8, uint32_t(m_height));
  PutLE16(ih + 12, 1);
  PutLE16(ih + 14, uint32_t(m_bpp));
  PutLE32(ih + 16, BI_RGB);
  PutLE32(ih + 20, uint32_t(size_t(m_stride) * size_t(m_height)));
  PutLE32(ih + 24, 3780);  // 96 dpi
  PutLE32(ih + 28, 3780);
  PutLE32(ih + 32, m_bpp == 8 ? 256 : 0);
  PutLE32(ih + 36, 0);
  bool ok = std::fwrite(head, 1, sizeof head, file.f) == sizeof head;
  // The stored rows are already bottom-up and padded as BMP wants them, so everything after the
  // header goes out in one write.
  const size_t rest = m_dib.size() - kHeaderSize;  // palette (RGBQUAD bytes) and rows
  ok = ok && std::fwrite(m_dib.data() + kHeaderSize, 1, rest, file.f) == rest;
  return file.Close(ok);
}

bool CKVRImage::SaveGif(const char* osPath) const {
  if (m_bpp != 8 || m_width > kMaxGifSide || m_height > kMaxGifSide) return false;
  const RGBQUAD* pal = GetPalette();
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i].Red = pal[i].rgbRed;
    colours[i].Green = pal[i].rgbGreen;
    colours[i].Blue = pal[i].rgbBlue;
  }
  int err = 0;
  // Opened here rather than by giflib, which would make the file readable by
  // its owner only: a GIF gets the same permissions as every other output.
  platform::ReplacementFile replacement;
  const int fd = platform::CreateReplacement(osPath, &replacement);
  if (fd < 0) return false;
  GifFileType* gif = EGifOpenFileHandle(fd, &err);
  if (gif == nullptr) {
    ::close(fd);
    platform::FinishReplacement(&replacement, false);
    return false;
  }
  ColorMapObject* map = GifMakeMapObject(256, colours);
  // From here on failures only clear ok instead of returning, so that the colour map and the GIF
  // handle are released on every path.
  bool ok = map != nullptr;
  if (ok) {
    // The version goes out with the screen descriptor, so it is chosen beforehand; a transparent
    // colour needs the GIF89 extension.
    EGifSetGifVersion(gif, m_transIndex >= 0);
    ok = EGifPutScreenDesc(gif, m_width, m_height, 8, 0, map) == GIF_OK;
  }
  // A graphics control block applies to the image that follows it, so it is written ahead of the
  // image descriptor.
  if (ok && m_transIndex >= 0) {
    GraphicsControlBlock gcb;
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.UserInputFlag = false;
    gcb.DelayTime = 0;
    gcb.TransparentColor = m_transIndex;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
  }
  ok = ok && EGifPutImageDesc(gif, 0, 0, m_width, m_height, false, nullptr) == GIF_OK;
  std::vector<GifPixelType> line(static_cast<size_t>(m_width));
  for (int y = 0; ok && y < m_height; ++y) {
    // Copied because EGifPutLine takes a writable buffer while GetRow gives constant bytes. GIF
    // lines run from the top, hence the reversed row number.
    std::memcpy(line.data(), GetRow(m_height - 1 - y), size_t(m_width));
    ok = EGifPutLine(gif, line.data(), m_width) == GIF_OK;
  }
  if (map != nullptr) GifFreeMapObject(map);
  // The close stands left of && so that it runs even after an earlier error; its own failure also
  // discards the file.
  ok = EGifCloseFile(gif, &err) == GIF_OK && ok;
  return platform::FinishReplacement(&replacement, ok);
}

namespace {

struct JpegError {
  // Must stay the first member: JpegErrorExit casts libjpeg's pointer to it back to the whole
  // JpegError.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg does not expect this handler to return, and its default one ends the process. The jump
// skips the frames in between, so those must hold no objects with destructors.
void JpegErrorExit(j_common_ptr cinfo) {
  JpegError* e = reinterpret_cast<JpegError*>(cinfo->err);
  std::longjmp(e->jump, 1);
}

void JpegSilence(j_common_ptr, int) {}

// The compression proper, kept out of the function that calls setjmp so that
// no local of that function changes between setjmp and a longjmp.
void CompressJpegRows(jpeg_compress_struct* cinfo, FILE* f, int width, int height, int bpp,
                      const RGBQUAD* pal, int quality, const CKVRImage& image, uint8_t* row) {
  jpeg_create_compress(cinfo);
  jpeg_stdio_dest(cinfo, f);
  cinfo->image_width = JDIMENSION(width);
  cinfo->image_height = JDIMENSION(height);
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, which is therefore set above; quality and sampling
  // factors come after, or they would be overwritten.
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  // Full-resolution colour: thin coloured chart lines keep their colour.
  for (int c = 0; c < cinfo->num_components; ++c) {
    cinfo->comp_info[c].h_samp_factor = 1;
    cinfo->comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline, which drives the loop. In a picture 100 high,
  // scanline 0 reads row 99, the top one.
  while (cinfo->next_scanline < cinfo->image_height) {
    const uint8_t* in = image.GetRow(height - 1 - int(cinfo->next_scanline));
    uint8_t* o = row;
    if (bpp == 8) {
      for (int x = 0; x < width; ++x, o += 3) {
        const RGBQUAD& q = pal[in[x]];
        o[0] = q.rgbRed;
        o[1] = q.rgbGreen;
        o[2] = q.rgbBlue;
      }
    } else {
      for (int x = 0; x < width; ++x, in += 3, o += 3) {
        o[0] = in[2];
        o[1] = in[1];
        o[2] = in[0];
      }
    }
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(cinfo, rows, 1);
  }
  jpeg_finish_compress(cinfo);
}

bool EncodeJpeg(jpeg_compress_struct* cinfo, JpegError* err, FILE* f, const CKVRImage& image, int quality,
                uint8_t* row) {
  // The error handlers must be in place before the first libjpeg call, and setjmp must have run
  // before any call that can fail.
  cinfo->err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = JpegErrorExit;
  err->mgr.emit_message = JpegSilence;
  if (setjmp(err->jump) != 0) {
    jpeg_destroy_compress(cinfo);
    return false;
  }
  CompressJpegRows(cinfo, f, image.GetWidth(), image.GetHeight(), image.GetBpp(), image.GetPalette(), quality,
                   image, row);
  jpeg_destroy_compress(cinfo);
  return true;
}

}  // namespace

bool CKVRImage::SaveJpeg(const char* osPath) const {
  if (m_width > kMaxJpegSide || m_height > kMaxJpegSide) return false;
  PictureFile file;
  if (!file.Open(osPath)) return false;
  // The row buffer lives here and not in the functions below: a libjpeg error jumps back into
  // EncodeJpeg, which returns normally, so the buffer and the file are still cleaned up.
  std::vector<uint8_t> row(size_t(m_width) * 3);
  jpeg_compress_struct cinfo;
  JpegError err;
  bool ok = EncodeJpeg(&cinfo, &err, file.f, *this, m_jpegQuality, row.data());
  return file.Close(ok);
}
