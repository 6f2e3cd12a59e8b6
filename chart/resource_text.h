// The chart's texts in the program module's string table: German under the
// text id (language 0), English under id + 1000 (language 1). The grid's own
// texts are registered with the grid. Loading goes through LoadResText and
// LoadChartText.
#pragma once

// The cursor resource shown over link curves.
inline constexpr int kLinkCursor = 977;

// Puts the chart's texts into the string table and its cursor into the
// module's resources; done at start-up, and again harmlessly by every chart.
void RegisterChartTexts();
