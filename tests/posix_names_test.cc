/*
 * Creates one temporary folder holding names in several case mixes and checks which existing path
 * resolve_name picks for a requested name. Table rows are relative to that folder, and the loop
 * puts the same prefix on both sides, so a row shows just the part that may change. The loop
 * creates no files, so the rows do not affect each other.
 */
#include "common/posix_names.h"

#include <sys/stat.h>

#include "tests/temp_folder.h"
#include "tests/test_support.h"

namespace quill {
namespace {

using testing::TempFolder;

TEST(ResolveNameTest, EachComponentFoundIgnoringCase) {
  TempFolder folder;
  folder.write("replies.txt", "");
  // Neither spelling equals the requested HOME.REP, so byte order decides: 'H' (0x48) sorts before
  // 'h' (0x68), giving Home.rep.
  folder.write("Home.rep", "");
  folder.write("home.rep", "");
  folder.write("EXACT.TXT", "");
  folder.write("exact.txt", "");
  folder.write("Mixed.txt", "");
  folder.write("MIXED.TXT", "");
  mkdir(folder.file("sub").c_str(), 0755);
  folder.write("sub/file.txt", "");
  const std::string at = folder.path() + "/";
  static const struct {
    const char* label;
    const char* name;  // under the folder
    const char* path;  // what it opens, under the folder
  } cases[] = {
      {"exact", "replies.txt", "replies.txt"},
      {"case ignored", "REPLIES.TXT", "replies.txt"},
      {"two that differ in case: the first in byte order", "HOME.REP", "Home.rep"},
      {"an exact name wins", "EXACT.TXT", "EXACT.TXT"},
      {"an exact name wins in lower case too", "exact.txt", "exact.txt"},
      {"then the upper-case form", "mixed.TXT", "MIXED.TXT"},
      {"every component", "SUB/FILE.TXT", "sub/file.txt"},
      {". and .. kept", "./SUB/../REPLIES.TXT", "./sub/../replies.txt"},
      {"every separator kept", "SUB//FILE.TXT", "sub//file.txt"},
      {"a trailing separator kept", "SUB/", "sub/"},
      {"nothing found: the name as it is", "NEW.REP", "NEW.REP"},
      {"nothing found: the name as typed", "up/home.rep", "up/home.rep"},
      {"a folder found, a new file as typed", "Sub/new.rep", "sub/new.rep"},
      {"a missing folder", "NODIR/FILE.TXT", "NODIR/FILE.TXT"},
      {"a file used as a folder", "REPLIES.TXT/X", "replies.txt/X"},
  };
  for (const auto& c : cases) EXPECT_EQ(at + c.path, resolve_name(at + c.name)) << c.label;
  // Without a component to look up, the name must come back unchanged, both slashes included.
  EXPECT_EQ("", resolve_name(""));
  EXPECT_EQ("//", resolve_name("//"));
}

}  // namespace
}  // namespace quill
