#include "platform/write_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vexra {
namespace {

namespace fs = std::filesystem;

// A full or unwritable folder is a passing fault that names the folder (the nearest one that
// exists); any other failure is a plain i/o error that names none.
TEST(WriteError, FullAndUnwritableFoldersAreNamedPassingFaults) {
  const fs::path here = fs::temp_directory_path();
  struct Case {
    int err;
    Errc code;
    const char* says;
  };
  for (const Case c : {Case{ENOSPC, Errc::no_space, " is full ("}, Case{EDQUOT, Errc::no_space, " is full ("},
                       Case{EACCES, Errc::unwritable, " cannot be written ("},
                       Case{EROFS, Errc::unwritable, " cannot be written ("}, Case{ENOENT, Errc::io, ""},
                       Case{EIO, Errc::io, ""}}) {
    SCOPED_TRACE(c.err);
    const Error e = write_error("copying a.pdf", here / "no" / "such" / "folder", c.err);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(passing_fault(e), c.code != Errc::io);
    EXPECT_EQ(e.message.rfind("copying a.pdf: ", 0), 0u) << e.message;
    if (c.code == Errc::io) {
      EXPECT_EQ(e.message.find("the folder"), std::string::npos) << e.message;
    } else {
      EXPECT_NE(e.message.find("the folder " + here.string() + c.says), std::string::npos) << e.message;
    }
  }
  EXPECT_EQ(write_error("x", here, std::make_error_code(std::errc::no_space_on_device)).code, Errc::no_space);
  EXPECT_TRUE(passing_fault(Error(Errc::busy, "locked")));
  EXPECT_TRUE(passing_fault(Error(Errc::connection_lost, "gone")));
  EXPECT_FALSE(passing_fault(Error(Errc::parse, "bad mail")));
}

}  // namespace
}  // namespace vexra
