/*
 * Tests for sealing and opening stored secrets. Each test works in a fresh TempDir, so the first
 * seal_secret call creates the key file. The first test covers the success path and the
 * pass-through of clear values. The second test covers each kind of refusal and the Errc code each
 * one reports.
 */
#include "core/secret_box.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/services.h"

namespace vexra::core {
namespace {

namespace fs = std::filesystem;
using vexra::testing::TempDir;
using vexra::testing::write_file;

// The key lives under a "local" subfolder that does not exist yet, so the first seal also creates
// the folders. Both values are sealed under that same key.
TEST(SecretBox, SealsUnderAKeyOnlyTheUserReads) {
  TempDir dir;
  const fs::path key = dir / "local" / "MAILBOX.KEY";
  auto a = seal_secret(key, "pass word");
  auto b = seal_secret(key, "pass word");
  ASSERT_TRUE(a.ok()) << a.error().message;
  ASSERT_TRUE(b.ok());
  EXPECT_TRUE(is_sealed(*a));
  EXPECT_NE(*a, *b) << "a fresh nonce each time";
  EXPECT_EQ(a->find("pass"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(*open_secret(key, *a), "pass word");
  EXPECT_EQ(*open_secret(key, *b), "pass word");
  EXPECT_EQ(*open_secret(key, ""), "") << "clear values pass through";
  EXPECT_EQ(*open_secret(key, "old clear"), "old clear");
  EXPECT_EQ(*open_secret(key, *seal_secret(key, "")), "");
}

TEST(SecretBox, RefusesWhatItCannotTrust) {
  TempDir dir;
  const fs::path key = dir / "MAILBOX.KEY";
  auto sealed = seal_secret(key, "pw");
  ASSERT_TRUE(sealed.ok());

  std::string damaged = *sealed;
  // Flipping one character of the sealed text must make the open fail.
  damaged[10] = damaged[10] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(open_secret(key, damaged).ok());
  // A value with the sealed marker whose body does not read as a sealed value gives Errc::parse,
  // not Errc::auth.
  EXPECT_EQ(open_secret(key, "SBX1:bm9uc2Vuc2U=").error().code, Errc::parse);

  const fs::path other = dir / "OTHER.KEY";
  ASSERT_TRUE(seal_secret(other, "x").ok());
  // Sealing under OTHER.KEY creates a second, separate key, and a value sealed under the first key
  // fails to authenticate with it.
  EXPECT_EQ(open_secret(other, *sealed).error().code, Errc::auth) << "another installation's key";

  // Adding group read to the key file makes both opening and sealing refuse it, even though the
  // key itself is unchanged.
  fs::permissions(key, fs::perms::group_read, fs::perm_options::add);
  EXPECT_EQ(open_secret(key, *sealed).error().code, Errc::refused);
  EXPECT_EQ(seal_secret(key, "pw").error().code, Errc::refused);

  // A five-byte key file with mode 0600 passes the permission check but fails the size check,
  // which reports Errc::parse.
  const fs::path short_key = dir / "SHORT.KEY";
  write_file(short_key, "short");
  fs::permissions(short_key, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  EXPECT_EQ(seal_secret(short_key, "pw").error().code, Errc::parse);
}

}  // namespace
}  // namespace vexra::core
