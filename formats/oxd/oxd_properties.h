// Header properties in OXD files: one sized record per property, tags 44 to
// 53 as written, 42, 43, 46 and 48 in files of older versions. The readers
// and writers are members of CKVROxdFile (oxd_file.h); this header holds
// what they share with tests and tools.
//
// Record after the tag: size field, hidden byte (bit 0), name as a string,
// the value by tag. Hidden properties are stored scrambled: names and texts
// of tags 42, 43, 46 and 48 with the C runtime's generator, all others with the
// universal one.
#pragma once

namespace oxd {

// Generator numbers of the property scrambler.
inline constexpr short kCrtGenerator = 1;        // tags 42, 43, 46, 48
inline constexpr short kUniversalGenerator = 0;  // tags 44, 45, 47, 49 to 53

}  // namespace oxd
