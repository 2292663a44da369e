#include "errors/GErrorTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "errors/GException.h"
#include "framework/core/GBlockAllocator.h"
#include "tests/unit/errors/ErrorsTestSupport.h"
#include "text/GEncoding.h"
#include "text/GStringTables.h"

namespace {

struct CodeRange {
  uint32_t first;
  uint32_t last;
};
const CodeRange kRanges[] = {{2450, 2464},   {40000, 40079}, {40090, 40094}, {40100, 40106}, {40150, 40155},
                             {40160, 40171}, {40200, 40207}, {40250, 40256}, {40270, 40270}, {40275, 40281}};

bool InRanges(uint32_t id) {
  for (const CodeRange& range : kRanges)
    if (id >= range.first && id <= range.last)
      return true;
  return false;
}

std::string English(uint32_t id) {
  GString text;
  if (!GetStringInLanguage(GBuffer("enUS"), id, text))
    return "<missing>";
  return text.ToUTF8();
}

class ErrorTableTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { errorstest::StartErrorsOnce(); }
};

TEST_F(ErrorTableTest, EveryCodeOfTheRangesHasExactlyOneRow) {
  int32_t count = 0;
  const GStringTableRow* rows = GetErrorTableRows(count);
  ASSERT_EQ(count, 148);
  std::set<uint32_t> ids;
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_TRUE(InRanges(rows[i].id)) << "row " << i << ", id " << rows[i].id;
    EXPECT_TRUE(ids.insert(rows[i].id).second) << "row " << i << ", id " << rows[i].id << " twice";
    EXPECT_GT(std::string(rows[i].text).size(), 0u) << "row " << i << ", id " << rows[i].id;
    EXPECT_EQ(English(rows[i].id), rows[i].text) << "row " << i << ", id " << rows[i].id << " registered";
  }
  size_t rangeSize = 0;
  for (const CodeRange& range : kRanges)
    rangeSize += range.last - range.first + 1;
  EXPECT_EQ(ids.size(), rangeSize) << "the ranges are covered without gaps";
}

TEST_F(ErrorTableTest, RegisteredAsEnglishWinAnsiTexts) {
  struct Seen {
    int count = 0;
    bool allWinAnsi = true;
  } seen;
  VisitStringTables(
      [](void* context, const GBuffer& language, uint32_t id, const GString&, GEncoding* encoding) {
        if (language == GBuffer("enUS") && InRanges(id)) {
          Seen* s = static_cast<Seen*>(context);
          ++s->count;
          s->allWinAnsi = s->allWinAnsi && encoding == GetWinAnsiEncoding();
        }
      },
      &seen);
  EXPECT_EQ(seen.count, 148);
  EXPECT_TRUE(seen.allWinAnsi);
}

TEST_F(ErrorTableTest, SpotChecks) {
  const std::string system = "System error, contact your System Administrator: ";
  struct Row {
    uint32_t id;
    std::string text;
  } rows[] = {
      {2450, "General Exception"},
      {2451, "Out of memory"},
      {2459, "Action has been canceled"},
      {2464, "Could not write data to file"},
      {40000, "File directory full"},
      {40014, "Directory is not empty (or: One or more files are open or File is busy )"},
      {40015, "Duplicate file name and version / Destination file already exists / File found instead of folder"},
      {40041,
       "A file reference number does not correspond to a fork opened with the FSOpenFork, PBOpenForkSync , or "
       "PBOpenForkAsync functions"},
      {40073, "A Win32 System Error has occurred"},
      {40075, "Moving %1 to %2"},
      {40076, "Copying %1 to %2"},
      {40079, "Opening %1 in the application %2"},
      {40091, std::string("Internal error. Files are not locked. Please contact Quarvin Support (") +
                  GetSupportPortalAddress() + ")."},
      {40094,
       "The application could not open %1 because the file was created by another user. Please ask your "
       "Administrator to change the permissions for this file."},
      {40106, "Application failed to execute the command"},
      {40171, "Too many instances to the same shared memory object opened"},
      {40253, system +
                  "\"The system lacked the necessary resources to create another thread, or the system-imposed limit "
                  "on the total number of threads in a process would be exceeded.\""},
      {40254, system + "\"Error creating thread: the value specified by attr is invalid.\""},
      {40255, system + "\"Error creating thread: permission denied\""},
      {40256, system + "\"Error creating thread\""},
      {40270, "Random generator already initialised"},
      {40281, "Cannot find the file: Read permissions unavailable or the file may not exist"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(English(row.id), row.text) << "id " << row.id;
  EXPECT_GT(std::string(GetSupportPortalAddress()).size(), 0u);
  EXPECT_EQ(English(40080), "<missing>");
}

TEST_F(ErrorTableTest, OutOfMemoryRaisesMemoryExceptionWhileStarted) {
  // StartErrorsOnce holds one start; a second start and its stop change
  // nothing, and the raiser goes only with the last stop.
  GStartErrors();
  GStopErrors();
  try {
    GRaiseOutOfMemory();
  } catch (const GMemoryException& e) {
    EXPECT_EQ(e.GetErrorCode(), 2451u);
  } catch (...) {
    ADD_FAILURE() << "not a GMemoryException while the errors module runs";
  }

  GStopErrors();
  try {
    GRaiseOutOfMemory();
  } catch (const GMemoryException&) {
    ADD_FAILURE() << "the raiser stayed after the last stop";
  } catch (const std::bad_alloc&) {
  }
  GStartErrors();
  EXPECT_THROW(GRaiseOutOfMemory(), GMemoryException);
  EXPECT_EQ(English(2451), "Out of memory") << "the table stays registered";
}

}  // namespace
