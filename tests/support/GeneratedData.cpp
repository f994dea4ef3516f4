/*
 * Locates a generated file set through the environment, falling back to the current folder, and
 * splits its expected.tsv into rows; an unavailable set yields no rows.
 */
#include "GeneratedData.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace orvane_test {

std::string
generatedDir(const std::string & set)
{
  const char * root = getenv("ORVANE_GENERATED_TEST_FILES");
  const std::string dir = std::string(root ? root : ".") + "/" + set;
  struct stat status;
  if (stat((dir + "/expected.tsv").c_str(), &status) != 0) return "";
  return dir;
}

std::vector<ExpectedRow>
expectedRows(const std::string & set)
{
  std::vector<ExpectedRow> rows;
  const std::string dir = generatedDir(set);
  if (dir.empty()) return rows;
  std::ifstream in(dir + "/expected.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    ExpectedRow row;
    std::istringstream fields(line);
    // Empty fields between tabs are kept, but nothing is added after a final tab, so a row ending
    // in one has no empty last field.
    std::string field;
    while (std::getline(fields, field, '\t')) row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

} // namespace orvane_test
