// The handles of the drawing layer's objects and the calls that make, read and
// delete a font, which is all that a font description needs: the model holds
// fonts without pulling in the drawing calls.
#pragma once

#include "platform/gdi_types.h"

struct HGDIOBJ__;
using HGDIOBJ = HGDIOBJ__*;
using HPEN = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HFONT = HGDIOBJ;
using HBITMAP = HGDIOBJ;
using HRGN = HGDIOBJ;
struct HDC__;
using HDC = HDC__*;
struct HENHMETAFILE__;
using HENHMETAFILE = HENHMETAFILE__*;
using BOOL = int;

HFONT CreateFontIndirect(const LOGFONT* font);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, const char* faceName);
BOOL DeleteObject(HGDIOBJ object);
// GetObject for pens (LOGPEN), brushes (LOGBRUSH), fonts (LOGFONT) and
// bitmaps (BITMAP); bytes written, 0 for a dead handle or a short buffer.
int GetObject(HGDIOBJ object, int bytes, void* out);
DWORD GetObjectType(HGDIOBJ object);
