#include "g_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "c_format.h"
#include "input_layer.h"
#include "scratch_folder.h"

// Sets stream_ directly, past open and close, so that a test can make the handle disagree with the
// stream it really opened.
struct gFILE_test_access {
  static void overwrite_stream(gFILE& file, FILE* stream) { file.stream_ = stream; }
};

namespace {

// Needs Linux's /proc. The iterator's own descriptor on the directory is counted too, in both
// calls of a comparison alike, so the difference between two counts has a meaning but a single
// count does not.
int open_descriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// Reads through a stream of its own, so it sees just the text already flushed to disk. A file that
// cannot be opened gives an empty string.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Maps every name into one folder, as the project layer does with an output folder.
class folder_layer : public input_layer {
 public:
  explicit folder_layer(std::string folder) : folder_(std::move(folder)) {}
  void getGopenName(std::string& name, const char*, std::string& out, bool prefix) override {
    // The size test keeps a lone quote character from counting as both the opening and the closing
    // one. The caller's name itself is changed.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
      name = name.substr(1, name.size() - 2);
    }
    prefixed = prefix;
    // Without the empty case, a name that was nothing but quotes would become the folder path with
    // a slash at its end.
    out = name.empty() ? std::string() : folder_ + "/" + name;
  }
  bool GetLine(char*, gFILE&) override { return false; }
  bool GetDataLine(char*, gFILE&, int64_t) override { return false; }
  bool prefixed = false;

 private:
  std::string folder_;
};

TEST(GFile, RefusesEmptyNameAndUnknownMode) {
  const scratch_folder folder;
  gFILE file;
  EXPECT_FALSE(file.open("", "w"));
  EXPECT_FALSE(file.open(folder.file("x.txt").c_str(), "x"));
  EXPECT_TRUE(file == nullptr);
  // A mode that is refused must not have created the file on the way.
  EXPECT_FALSE(std::filesystem::exists(folder.file("x.txt")));
}

TEST(GFile, ReopeningReportsAndClosesTheEarlierStream) {
  const scratch_folder folder;
  const std::string a = folder.file("a.txt");
  const std::string b = folder.file("b.txt");
  const int before = open_descriptors();
  {
    gFILE file;
    ASSERT_TRUE(file.open(a.c_str(), "w"));
    c_fprintf(file, "written to a\n");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(file.open(b.c_str(), "w"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\nError!!!!!!! opening a file when the previous file was not closed.\nOriginal "
              "file: " +
                  a + "\nNew file: " + b + "\n\n\n");
    // Such a short text would normally still wait in the stream's buffer, so finding it on disk
    // shows that the second open closed the first stream.
    EXPECT_EQ(contents(a), "written to a\n");
    EXPECT_STREQ(file.name(), b.c_str());
    EXPECT_EQ(open_descriptors(), before + 1);
  }
  EXPECT_EQ(open_descriptors(), before);
}

TEST(GFile, NameOfTenTwentyFourCharactersIsRefused) {
  const scratch_folder folder;
  std::filesystem::path nested = folder.path();
  while (nested.string().size() < 900) nested /= std::string(100, 'd');
  std::filesystem::create_directories(nested);
  const std::string stem = nested.string() + "/";
  // Folder parts of 100 characters stay below the usual limit of 255 for one path component. From
  // a short scratch path the folder grows to between 900 and 1000 characters, so 22 to 122 are
  // left to fill the name up to 1023.
  const std::string fits = stem + std::string(1023 - stem.size(), 'f');
  const std::string too_long = fits + "g";
  ASSERT_EQ(fits.size(), 1023u);

  gFILE file;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(file.open(too_long.c_str(), "w"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error.... name too long!!!\n\n");
  EXPECT_FALSE(std::filesystem::exists(too_long));
  ASSERT_TRUE(file.open(fits.c_str(), "w"));
  EXPECT_EQ(std::string(file.name()), fits);
}

TEST(GFile, AssignmentMovesTheStreamToTheTarget) {
  const scratch_folder folder;
  const std::string path = folder.file("lumo.out");
  const int before = open_descriptors();
  {
    gFILE target;
    {
      gFILE source;
      ASSERT_TRUE(source.open(path.c_str(), "w"));
      target = std::move(source);
      EXPECT_TRUE(source == 0);
      EXPECT_STREQ(source.name(), "");
      EXPECT_STREQ(source.mode(), "");
      EXPECT_TRUE(target != 0);
      EXPECT_STREQ(target.mode(), "w");
    }
    c_fprintf(target, "kept %ld\n", int64_t{1});
    // The second move goes through the constructor. Both lines must end up in one file, since the
    // same stream travels from source to target to moved.
    gFILE moved(std::move(target));
    EXPECT_TRUE(target == 0);
    c_fprintf(moved, "and %ld\n", int64_t{2});
  }
  EXPECT_EQ(contents(path), "kept 1\nand 2\n");
  EXPECT_EQ(open_descriptors(), before);
}

TEST(GFile, AssigningOntoAnOpenHandleClosesItsStream) {
  const scratch_folder folder;
  const int before = open_descriptors();
  {
    gFILE target;
    gFILE source;
    ASSERT_TRUE(target.open(folder.file("old.txt").c_str(), "w"));
    c_fprintf(target, "old\n");
    ASSERT_TRUE(source.open(folder.file("new.txt").c_str(), "w"));
    target = std::move(source);
    // The old text is on disk because the assignment closed the target's former stream; of the two
    // descriptors one remains.
    EXPECT_EQ(contents(folder.file("old.txt")), "old\n");
    EXPECT_EQ(open_descriptors(), before + 1);
  }
  EXPECT_EQ(open_descriptors(), before);
}

// A refused name or mode is refused before the reopening check: the open handle keeps its stream.
TEST(GFile, RefusedOpenLeavesTheOpenHandleAsItWas) {
  const scratch_folder folder;
  const std::string a = folder.file("a.txt");
  gFILE file;
  ASSERT_TRUE(file.open(a.c_str(), "w"));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(file.open("", "w"));
  EXPECT_FALSE(file.open(folder.file("b.txt").c_str(), "x"));
  // Nothing printed means that the report about a file not closed was never reached, although the
  // handle was open.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_STREQ(file.name(), a.c_str());
  c_fprintf(file, "still a\n");
  file.close();
  EXPECT_STREQ(file.name(), "");
  EXPECT_STREQ(file.mode(), "");
  EXPECT_EQ(contents(a), "still a\n");
  EXPECT_FALSE(std::filesystem::exists(folder.file("b.txt")));
}

TEST(GFile, ModeIsKeptToFourCharacters) {
  const scratch_folder folder;
  std::ofstream(folder.file("m.txt")) << "x\n";
  gFILE file;
  ASSERT_TRUE(file.open(folder.file("m.txt").c_str(), "rbcem"));  // the C library's extensions
  EXPECT_STREQ(file.mode(), "rbce");
}

TEST(GFile, CloseOfClosedHandleDoesNothingVisible) {
  gFILE file;
  testing::internal::CaptureStdout();
  file.close();
  file.close();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(file);
}

TEST(GFile, OverwrittenStreamIsReportedAndTheOpenedOneStillClosed) {
  const scratch_folder folder;
  const std::string path = folder.file("c.txt");
  const int before = open_descriptors();
  gFILE file;
  ASSERT_TRUE(file.open(path.c_str(), "w"));
  gFILE_test_access::overwrite_stream(file, nullptr);
  testing::internal::CaptureStdout();
  file.close();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n\n\nError with the file " + path + ". The file pointer is corrupt.\n\n\n\n");
  // stream_ was null when close ran, so the count can return to its start only if the handle keeps
  // a second record of the stream it opened.
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_TRUE(file.test());
}

TEST(GFile, LayerChoosesTheNameToOpen) {
  const scratch_folder folder;
  folder_layer layer(folder.path().string());
  gFILE file(&layer);
  ASSERT_TRUE(file.open("\"out.dat\"", "w"));
  EXPECT_TRUE(layer.prefixed);
  EXPECT_EQ(std::string(file.name()), folder.file("out.dat"));
  EXPECT_TRUE(std::filesystem::exists(folder.file("out.dat")));

  testing::internal::CaptureStdout();
  EXPECT_FALSE(file.open("\"\"", "w"));  // nothing left to open after unquoting
  // Two quote characters are not an empty name, so this call gets past the first refusal: out.dat
  // is reported and closed, and then the layer's empty result ends the open. The handle is left
  // null, unlike after a name refused at once.
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Original file: " + folder.file("out.dat") +
                                                        "\nNew file: \"\"\n"),
            std::string::npos);
  EXPECT_TRUE(file == nullptr);

  std::ofstream(folder.file("in.dat")) << "x\n";
  gFILE plain;
  // A layer set after construction must act like one passed to the constructor.
  plain.SetRIO(&layer);
  ASSERT_TRUE(plain.open("in.dat", "r"));
  EXPECT_EQ(std::string(plain.name()), folder.file("in.dat"));
  std::ofstream(folder.file("i")) << "x\n";
  ASSERT_TRUE(plain.open("i", "r"));  // a one-character name is a name
  EXPECT_EQ(std::string(plain.name()), folder.file("i"));
}

}  // namespace
