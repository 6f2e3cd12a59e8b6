/*
 * Lets a hook play the user of the save dialog and checks the returned path for accepted, rejected
 * and cancelled answers.
 */
#include "platform/file_dialog.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

struct DialogHookReset {
  // Removes the hook at scope end, so none that captures this test's locals outlives it.
  ~DialogHookReset() { SetFileDialogHook(nullptr); }
};

TEST(SaveFileDialog, TheHookAnswersAndTheLayerCompletesTheName) {
  DialogHookReset reset;
  char buffer[260] = "proposed";
  OPENFILENAME ofn;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = sizeof buffer;
  ofn.lpstrDefExt = "csv";
  ofn.lpstrTitle = "Save";
  // OFN_FILEMUSTEXIST is set on purpose: the first case names a new file and must still succeed.
  ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  EXPECT_FALSE(GetSaveFileName(&ofn)) << "no hook: cancelled";

  // The path ends in a separator, so names append directly and the directory alone has an empty
  // name part.
  const std::string dir = ::testing::TempDir();
  struct Case {
    std::string answer;
    bool ok;
    std::string expected;
    const char* why;
  } cases[] = {
      {dir + "new_file", true, dir + "new_file.csv",
       "the default extension is added; the file need not exist"},
      {dir + "data.txt", true, dir + "data.txt", "an extension of its own stays"},
      {dir + "missing_dir/x.csv", false, "", "the directory must exist"},
      {dir, false, "", "a directory is no file"},
      {dir + std::string(300, 'x') + ".csv", false, "", "longer than the buffer"},
  };
  for (const Case& c : cases) {
    std::string seenName;
    SetFileDialogHook([&](const OPENFILENAME& request, std::string& path) {
      seenName = request.lpstrFile;
      path = c.answer;
      return true;
    });
    // A successful case overwrites the buffer, so the proposed name is restored for the next one.
    std::snprintf(buffer, sizeof buffer, "proposed");
    EXPECT_EQ(GetSaveFileName(&ofn), c.ok ? TRUE : FALSE) << c.why;
    EXPECT_EQ(seenName, "proposed");
    if (c.ok) {
      EXPECT_EQ(std::string(buffer), c.expected) << c.why;
    }
  }
  SetFileDialogHook([](const OPENFILENAME&, std::string&) { return false; });
  EXPECT_FALSE(GetSaveFileName(&ofn)) << "the user cancels";
}

}  // namespace
