// CKVRFlyingWnd: a small child window that floats over the chart and shows
// one line of text in a frame, the x value at a measurement cursor or a
// curve's value there. Mouse moves over it go on to the chart, so that a
// cursor dragged across a label keeps moving.
#pragma once

#include "foundation/geometry.h"
#include "foundation/kvrstring.h"
#include "model/font_desc.h"
#include "platform/wnd.h"

class CKVRCurveWnd;

class CKVRFlyingWnd : public CWnd {
 public:
  CKVRFlyingWnd() = default;
  ~CKVRFlyingWnd() override;

  // Registers the label's window class (it saves what it covers) and keeps
  // its name; a class registered before stays usable.
  void RegisterClass();
  using CWnd::Create;
  // A visible child of the chart's target window at the normalised
  // rectangle (chart client coordinates); false when it cannot be made.
  bool Create(CKVRCurveWnd* chart, const CKVRIntRect& rect, const CKVRFontDesc& font, COLORREF textColor,
              const CKVRString& text);
  void SetTextAndMove(const CKVRIntRect& rect, const CKVRString& text);
  // Destroys the window and its font; the caller deletes the object.
  void Destroy();

  CKVRString GetText() const { return m_text; }
  CKVRIntRect GetPlacedRect() const { return m_placedRect; }
  // The label stops counting as in the way of others until it is moved.
  void ForgetPlacedRect() { m_placedRect = CKVRIntRect(); }
  CKVRIntRect GetLabelClientRect() const { return m_clientRect; }

 protected:
  void OnPaint() override;
  void OnMouseMove(UINT flags, CPoint point) override;

 private:
  // Fields in the order of the design.
  CKVRCurveWnd* m_owner = nullptr;
  CKVRString m_className;
  CKVRString m_text;
  COLORREF m_textColor = 0;
  CKVRFontDesc m_font;
  CKVRIntRect m_clientRect;
  CKVRIntRect m_placedRect;
};
