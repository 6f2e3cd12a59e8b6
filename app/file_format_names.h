// FileFormatNames: the destination-format keywords of the command line.
#pragma once

#include "foundation/keyword_table.h"

// "NONE" 0, "OXD" 1, "TQX" 2, "ASCII" 3, "FAMOS" 4, "DASYLAB" 5, "MATLAB" 6,
// "UDB" 7, "WAV" 9, "DOUBLE" 10, "FLOAT" 11, "BMP" 13, "GIF" 14, "JPG" 15
// (KVRFormatId values). Built before main runs, released at exit.
extern CKVRKeywordTable FileFormatNames;

void InitFileFormatNames();  // builds the table and registers FreeFileFormatNames
void FreeFileFormatNames();
