// CKVRDrawContext: the object through which every part of the chart draws.
// It wraps one device context (not owned) and adds font selection with
// restore, bitmap selection and anti-aliased primitives that blend the
// drawing colour with the pixels already there.
//
// Blending: a pixel covered with weight w becomes, per channel,
// trunc((1 - w) * old) + trunc(w * colour). The primitives read and write
// pixel by pixel; they are meant for curves and outlines, never for areas.
#pragma once

#include "foundation/geometry.h"
#include "foundation/kvrstring.h"
#include "foundation/pixel_buffer.h"
#include "model/font_desc.h"
#include "platform/gdi.h"

class CKVRDrawContext {
 public:
  CKVRDrawContext() = default;
  explicit CKVRDrawContext(HDC dc) : m_dc(dc) {}
  CKVRDrawContext(const CKVRDrawContext&) = delete;
  CKVRDrawContext& operator=(const CKVRDrawContext&) = delete;
  ~CKVRDrawContext() = default;

  HDC GetDC() const { return m_dc; }
  void SetDC(HDC dc) { m_dc = dc; }
  // Deletes the device context the context holds and clears it; 1 when
  // there was none, else 0.
  int DeleteMemDC();

  // Copies the description, selects its font (made on first use) and, with
  // save, remembers the font that was selected before; returns that font.
  HFONT SelectFont(CKVRFontDesc& font, bool save);
  // Selects the remembered font; the font selected until then becomes the
  // remembered one, so two calls toggle.
  void RestoreFont();
  const CKVRFontDesc& GetFontDesc() const { return m_fontDesc; }

  // Selects a GDI object. In pixel-buffer mode a bitmap only sizes the pixel
  // buffer and nothing is returned.
  HGDIOBJ SelectObject(HGDIOBJ object);

  void DrawLine(int x1, int y1, int x2, int y2);
  BOOL TextOut(int x, int y, const CKVRString& text);
  void DrawPolygon(const POINT* points, int count);
  // PatBlt of the normalised rectangle with the selected brush.
  void FillRect(const CKVRIntRect& rect, DWORD rop);
  SIZE GetTextExtent(const CKVRString& text) const;
  // ExtTextOut of the text at (x, y) with the options and the normalised
  // rectangle; dx may be none.
  BOOL DrawText(int x, int y, UINT options, const CKVRIntRect& rect, const CKVRString& text, const int* dx);

  // Even-odd test against the quadrilateral of four corners with the first
  // repeated as the fifth; edges are half-open in y.
  static bool IsPointInQuad(int x, int y, const POINT corners[5]);

  // Anti-aliased primitives. Coordinates are pixels, angles degrees
  // (clockwise on the screen: 90 is at the bottom), widths pixels.
  void DrawAALine(int x1, int y1, int x2, int y2, COLORREF colour);
  void DrawAAPolyline(const POINT* points, int count, COLORREF colour, int width);
  void DrawAAPolygon(const POINT* points, int count, COLORREF colour, int width, bool fill);
  void DrawThickLine(int x1, int y1, int x2, int y2, COLORREF colour, int width);
  void DrawThickAALine(int x1, int y1, int x2, int y2, COLORREF colour, int width);
  void DrawAAArc(int left, int top, int right, int bottom, double startAngle, double endAngle,
                 COLORREF colour);
  void DrawArc(int left, int top, int right, int bottom, double startAngle, double endAngle, COLORREF colour);
  void DrawAAEllipse(HDC dc, int left, int top, int right, int bottom, COLORREF colour);
  void DrawAAEllipseOutlined(int left, int top, int right, int bottom, COLORREF colour);
  void DrawAARingSegment(int left, int top, int right, int bottom, double startAngle, double endAngle,
                         COLORREF colour, int thickness);

  // Mixes colour into the pixel with weight w. An unreadable pixel (off the
  // bitmap, outside the clip, on a recording) blends as white.
  void BlendPixel(HDC dc, int x, int y, COLORREF colour, double w);

 private:
  void SetPixel(int x, int y, COLORREF colour);
  template <class Real>
  void ArcPieces(int left, int top, int right, int bottom, double startAngle, double endAngle,
                 COLORREF colour, bool solid);

  HDC m_dc = nullptr;
  HFONT m_previousFont = nullptr;
  bool m_pixelBufferMode = false;
  CKVRPixelBuffer m_pixelBuffer;
  CKVRFontDesc m_fontDesc;
};
