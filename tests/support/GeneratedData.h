#ifndef ORVANE_TEST_GENERATEDDATA_H
#define ORVANE_TEST_GENERATEDDATA_H

// The test files that scripts in tests/data write at build time with a
// format's own Python library (tests/CMakeLists.txt), and the table of
// what a reader must find in them (their expected.tsv).

#include <string>
#include <vector>

namespace orvane_test {

// The folder the script of set wrote ("segy"), or an empty string when
// the build could not run it (the library's Python module is missing).
std::string generatedDir(const std::string & set);

// One row of a set's expected.tsv: its tab-separated fields.
typedef std::vector<std::string> ExpectedRow;
std::vector<ExpectedRow> expectedRows(const std::string & set);

} // namespace orvane_test

#endif // !ORVANE_TEST_GENERATEDDATA_H
