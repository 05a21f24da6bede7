/*
 * Checks whole-buffer reads and writes on a raw descriptor, both at the file position and at a
 * stated offset. Each test gets a new, empty file, opened in `SetUp` and closed in `TearDown`.
 */
#include "descriptor_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "estimation_fixture.h"

namespace kald {
namespace {

using testing::ScratchFolderTest;

class DescriptorIo : public ScratchFolderTest<> {
 protected:
  void SetUp() override {
    fd_ = ::open((folder_ / "bytes").string().c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override { ::close(fd_); }
  off_t position() const { return ::lseek(fd_, 0, SEEK_CUR); }
  int fd_ = -1;
};

TEST_F(DescriptorIo, PositionalTransfersLeaveTheFilePositionAlone) {
  ASSERT_TRUE(write_all(fd_, "abcdef", 6));
  // Overwrites `cd` at offset 2; the position stays at 6, where the first write left it.
  ASSERT_TRUE(write_all_at(fd_, "XY", 2, 2));
  EXPECT_EQ(position(), 6);
  char got[7] = {};
  ASSERT_TRUE(read_all_at(fd_, got, 6, 0));
  EXPECT_EQ(std::string(got), "abXYef");
  EXPECT_EQ(position(), 6);
  ASSERT_EQ(::lseek(fd_, 1, SEEK_SET), 1);
  ASSERT_TRUE(read_all(fd_, got, 3));
  EXPECT_EQ(std::string(got, 3), "bXY");
}

TEST_F(DescriptorIo, ReadPastTheEndOfTheFileFails) {
  ASSERT_TRUE(write_all(fd_, "abc", 3));
  char got[4] = {};
  // A short read counts as failure: only three of the four bytes exist.
  EXPECT_FALSE(read_all_at(fd_, got, 4, 0));
  EXPECT_FALSE(read_all_at(fd_, got, 1, 3));
  ASSERT_EQ(::lseek(fd_, 0, SEEK_SET), 0);
  EXPECT_FALSE(read_all(fd_, got, 4));
}

}  // namespace
}  // namespace kald
