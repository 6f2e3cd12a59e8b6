#include "chart/sub_window.h"

#include <cstring>

#include "chart/chart_bars.h"
#include "chart/legend.h"
#include "chart/plot.h"
#include "chart/y_axis.h"
#include "model/channel.h"

CKVRSubWindow::CKVRSubWindow(CKVRCurveWnd* chart)
    : m_owner(chart), m_legend(std::make_unique<CKVRLegend>(chart)) {}

CKVRSubWindow::~CKVRSubWindow() {
  // Curves refer to the axes, so they go first.
  m_curves.clear();
  m_axes.clear();
  // Owned through a raw pointer. Deleting null does nothing, so a bar already removed by
  // DestroyZoomBar needs no test here.
  delete m_zoomBar;
}

CKVRYAxis* CKVRSubWindow::AppendAxis(const CKVRYAxis* axisTemplate) {
  auto axis = std::make_unique<CKVRYAxis>(m_owner);
  if (axisTemplate != nullptr) axis->Assign(*axisTemplate);
  m_axes.push_back(std::move(axis));
  return m_axes.back().get();
}

int CKVRSubWindow::AddCurve(CKVRChannel* channel, CKVRXAxis* xAxis, int axisChoice, bool redraw) {
  unsigned index = 0;
  if (m_axes.empty()) {
    index = 0;
  } else if (axisChoice == 0) {
    index = unsigned(m_axes.size() - 1);
  } else if (axisChoice == 1) {
    // One past the last index makes AddCurveOnAxis append exactly one axis.
    index = unsigned(m_axes.size());
  } else if (axisChoice == 2) {
    // This default stands when no unit matches, so the search falls through to a new axis.
    index = unsigned(m_axes.size());
    const CKVRString unit = channel != nullptr ? channel->GetUnit() : CKVRString();
    for (size_t i = 0; i < m_axes.size(); ++i)
      if (m_axes[i]->GetUnit() == unit) {
        index = unsigned(i);
        break;
      }
  } else {
    // Numbers 0 to 2 are taken by the rules above, so only axes from index 3 on can be named
    // directly. With one axis present, choice 3 appends axes 1, 2 and 3 and uses the last.
    index = unsigned(axisChoice);
  }
  return AddCurveOnAxis(channel, xAxis, index, redraw);
}

int CKVRSubWindow::AddCurveOnAxis(CKVRChannel* channel, CKVRXAxis* xAxis, unsigned axisIndex, bool redraw) {
  while (m_axes.size() <= axisIndex) AppendAxis(nullptr);
  auto curve = std::make_unique<CKVRPlot>(m_owner);
  curve->SetChannel(channel, xAxis, m_axes[axisIndex].get());
  m_curves.push_back(std::move(curve));
  CKVRPlot* added = m_curves.back().get();
  int style = added->GetStyle();
  if (channel != nullptr) {
    if (channel->StorageType == 0) style = 2;
    if (!channel->TextValues.empty()) style = 6;
    if (channel->IsText) style = 18;
  }
  added->SetStyle(style, redraw);
  return int(m_curves.size() - 1);
}

// Unlike AddCurve, this neither rescales the axis nor derives a style, so the copy looks like its
// source. Choices other than 0 and 2 append an axis, even a number that would name an existing one
// in AddCurve. Choice 2 without a template has no unit to match and appends one too. Returns the
// new index, or -1 for a null source.
int CKVRSubWindow::CopyCurve(const CKVRPlot* source, const CKVRYAxis* axisTemplate, int axisChoice) {
  if (source == nullptr) return -1;
  CKVRYAxis* axis = nullptr;
  if (axisChoice == 0) {
    axis = m_axes.empty() ? AppendAxis(axisTemplate) : m_axes.back().get();
  } else if (axisChoice == 2 && axisTemplate != nullptr) {
    const CKVRString unit = axisTemplate->GetUnit();
    for (auto& a : m_axes)
      if (a->GetUnit() == unit) {
        axis = a.get();
        break;
      }
    if (axis == nullptr) axis = AppendAxis(axisTemplate);
  } else {
    axis = AppendAxis(axisTemplate);
  }
  auto curve = std::make_unique<CKVRPlot>(m_owner);
  curve->Assign(*source);
  // Binding comes after Assign so that the copy ends up on this window's axis, whatever Assign
  // took over from the source.
  curve->SetChannel(source->GetChannel(), source->GetXAxis(), axis);
  m_curves.push_back(std::move(curve));
  return int(m_curves.size() - 1);
}

void CKVRSubWindow::RemoveCurve(CKVRPlot* curve, bool /*dropChannel*/) {
  if (curve == nullptr) return;
  CKVRYAxis* axis = curve->GetYAxis();
  if (axis != nullptr && CountCurvesOnAxis(axis) == 1) RemoveAxis(axis);
  for (auto it = m_curves.begin(); it != m_curves.end(); ++it)
    if (it->get() == curve) {
      m_curves.erase(it);
      return;
    }
}

// Does not look for curves still on the axis; RemoveCurve checks that first. Later axes move down
// one index, and as Layout sorts sides by even and odd index, each of them changes side.
void CKVRSubWindow::RemoveAxis(CKVRYAxis* axis) {
  for (auto it = m_axes.begin(); it != m_axes.end(); ++it)
    if (it->get() == axis) {
      m_axes.erase(it);
      return;
    }
}

CKVRPlot* CKVRSubWindow::FindCurveByName(const char* name) const {
  if (name == nullptr) return nullptr;
  // The comparison is case-sensitive and the first match wins. Curves without a channel are passed
  // over.
  for (const auto& c : m_curves)
    if (c->GetChannel() != nullptr && std::strcmp(c->GetName().CStr(), name) == 0) return c.get();
  return nullptr;
}

bool CKVRSubWindow::ContainsCurve(const CKVRPlot* curve) const {
  for (const auto& c : m_curves)
    if (c.get() == curve) return true;
  return false;
}

int CKVRSubWindow::CountCurvesOnAxis(const CKVRYAxis* axis) const {
  int n = 0;
  for (const auto& c : m_curves)
    if (c->GetYAxis() == axis) ++n;
  return n;
}

CKVRPlot* CKVRSubWindow::FindCurveOnAxis(const CKVRYAxis* axis) const {
  for (const auto& c : m_curves)
    if (c->GetYAxis() == axis) return c.get();
  return nullptr;
}

// Hidden curves do not count, so an axis can carry curves and still be out of use. Layout, drawing
// and scaling all depend on this distinction.
bool CKVRSubWindow::AxisInUse(const CKVRYAxis* axis) const {
  for (const auto& c : m_curves)
    if (c->GetYAxis() == axis && c->IsDrawn()) return true;
  return false;
}

// Looks only at the curves before i, so the result is also true when curve i itself is hidden,
// provided no earlier curve on its axis is drawn.
bool CKVRSubWindow::IsFirstDrawnOnAxis(unsigned i) const {
  if (i >= m_curves.size()) return false;
  const CKVRYAxis* axis = m_curves[i]->GetYAxis();
  for (unsigned k = 0; k < i; ++k)
    if (m_curves[k]->GetYAxis() == axis && m_curves[k]->IsDrawn()) return false;
  return true;
}
