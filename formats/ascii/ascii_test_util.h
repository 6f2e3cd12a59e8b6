// Helpers of the ASCII tests over the shared test support: small text files
// written into a test's scratch directory.
#pragma once

#include <string>

#include "tests/support/test_support.h"

namespace ascii_test {

// Writes the text and gives its path back, to open it in one expression.
inline std::string WriteFile(const std::string& path, const std::string& content) {
  test::WriteFile(path, content);
  return path;
}

inline std::string ReadFile(const std::string& path) { return test::ReadText(path); }

}  // namespace ascii_test
