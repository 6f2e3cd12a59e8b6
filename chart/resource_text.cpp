#include "chart/resource_text.h"

#include <mutex>

#include "platform/window.h"

namespace {

// German and English, Windows Latin-1.
struct ChartText {
  UINT id;
  const char* german;
  const char* english;
};

// A hex escape takes in as many hex digits as follow it, so a text is split wherever a letter from
// a to f comes after an escape: \xDF followed directly by e would be read as one number. The ids
// are unique, and as they end at 10400, the English ones, which start at 11001, cannot meet them.
const ChartText kTexts[] = {
    {10001,
     "Originalgr\xF6\xDF"
     "e",
     "Original size"},
    {10002, "Ein Cursor", "Single cursor"},
    {10003, "In die Zwischenablage kopieren", "Copy to clipboard"},
    {10004, "Zwei Cursor", "Double cursor"},
    {10005,
     "Vorherige Vergr\xF6\xDF"
     "erung",
     "Previous zoom"},
    {10007, "Ansicht", "View"},
    {10008, "Marker", "Markers"},
    {10009, "Alle Kurven einblenden", "Show all curves"},
    {10010, "Alle Kurven ausblenden", "Hide all curves"},
    {10011, "Einstellungen", "Settings"},
    {10016, "Gleiche H\xF6hen", "Equal heights"},
    {10018, "Wertetabelle", "Value table"},
    {10070, "Bereich", "Range"},
    {10071, "Teilung", "Ticks"},
    {10115, "Marker mit Text", "Markers with text"},
    {10116, "Marker kompakt", "Compact markers"},
    {10117, "Marker aus", "Markers off"},
    {10119, "Optionen", "Options"},
    {10120, "Gespeichertes Fenster", "Stored window"},
    {10121, "Statistik", "Statistics"},
    {10122, "Werte an den Cursorn", "Values at the cursors"},
    {10123, "Tabelle", "Table"},
    {10124, "Als CSV-Datei speichern...", "Save as CSV file..."},
    {10125, "In die Zwischenablage kopieren", "Copy to clipboard"},
    {10126, "Mittelwert", "Mean"},
    {10127, "Standardabweichung", "Standard deviation"},
    {10131, "OK", "OK"},
    {10132, "Abbrechen", "Cancel"},
    {10133, "Datei speichern", "Save file"},
    {10135, "Cursorwerte speichern", "Save cursor values"},
    {10141,
     "Gr\xF6\xDF"
     "e in der Zwischenablage",
     "Clipboard size"},
    {10142, "Breite (cm)", "Width (cm)"},
    {10143, "H\xF6he (cm)", "Height (cm)"},
    {10144, "Kurvenwerte", "Curve values"},
    {10152,
     "Zur\xFC"
     "cksetzen",
     "Reset"},
    {10153,
     "\xDC"
     "bernehmen",
     "Apply"},
    {10157, "Teilungsbreite", "Tick width"},
    {10167, "Einheit ohne Vorsatz", "Unit only"},
    {10168, "Zehnerpotenz", "Power of ten"},
    {10169, "Vors\xE4tze f\xFCr kleine Werte", "Prefixes for small values"},
    {10170, "SI-Vors\xE4tze", "SI prefixes"},
    {10174, "Dekaden je Teilung", "Decades per tick"},
    {10181, "Y-Achse", "Y axis"},
    {10182, "Minimum", "Minimum"},
    {10183, "Maximum", "Maximum"},
    {10184, "Automatisch", "Automatic"},
    {10185, "Fest", "Fixed"},
    {10186, "Skalierung", "Scale"},
    {10187, "Linear", "Linear"},
    {10188, "Logarithmisch", "Logarithmic"},
    {10189, "Dezibel", "Decibel"},
    {10190, "Zoom", "Zoom"},
    {10191,
     "Weiter kann nicht vergr\xF6\xDF"
     "ert werden.",
     "The chart cannot be zoomed any further."},
    {10192, "Symmetrisch um null", "Centred on zero"},
    {10339, "Einstellungen...", "Settings..."},
    {10400,
     "Die Datei existiert bereits. \xDC"
     "berschreiben?",
     "The file already exists. Overwrite it?"},
};

}  // namespace

void RegisterChartTexts() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::vector<KVRStringResource> table;
    for (const ChartText& t : kTexts) {
      table.push_back({t.id, t.german});
      table.push_back({t.id + 1000, t.english});
    }
    KVRRegisterStrings(table.data(), table.size());
    // The hand over link curves.
    KVRRegisterCursorResource(kLinkCursor);
  });
}

namespace {
// The texts are there before any chart loads one.
const bool kRegistered = (RegisterChartTexts(), true);
}  // namespace
