#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "g_file.h"
#include "replace_io.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

using FileNamesTest = TempFolderTest;

std::string mapped(replace_io& rio, std::string name, const char* mode) {
  std::string out;
  rio.getGopenName(name, mode, out, true);
  return out;
}

TEST_F(FileNamesTest, PrefixesBatchOutputsAndLeavesInputsAlone) {
  replace_io rio;
  rio.SetBatchMode(1);
  rio.SetBatchNum(3);
  write_file("in.dat", "x");
  const std::string before = cwd();
  EXPECT_EQ(mapped(rio, "out.dat", "w"), "0003_out.dat");
  EXPECT_TRUE(fs::exists("0003_out.dat"));
  EXPECT_FALSE(fs::exists("out.dat"));
  EXPECT_EQ(mapped(rio, "in.dat", "r"), "in.dat");
  EXPECT_EQ(mapped(rio, "\"in.dat\"", "r"), "in.dat");
  rio.SetBatchNum(12345);
  EXPECT_EQ(mapped(rio, "log.txt", "a"), "12345_log.txt");
  EXPECT_EQ(cwd(), before);
}

TEST_F(FileNamesTest, WritesIntoTheOutputFolderBelowTheProjectFolder) {
  fs::create_directory("p");
  replace_io rio;
  rio.SetProjectFolder((folder_ + "/p").c_str());
  rio.SetOutputFolder((folder_ + "/p/out/").c_str());
  EXPECT_STREQ(rio.prj_folder, (folder_ + "/p/").c_str());
  const std::string before = cwd();
  gFILE file(&rio);
  ASSERT_TRUE(file.open("a.out", "w"));
  EXPECT_EQ(std::string(file.name()), folder_ + "/p/out/a.out");
  file.close();
  EXPECT_TRUE(fs::is_regular_file("p/out/a.out"));
  EXPECT_STREQ(rio.out_folder, "out/");
  EXPECT_EQ(mapped(rio, "b.out", "w"), folder_ + "/p/out/b.out");
  EXPECT_EQ(cwd(), before);
}

TEST_F(FileNamesTest, UsesTheOutputFolderUnchangedWithoutAProjectFolder) {
  fs::create_directory("out");
  replace_io rio;
  rio.SetOutputFolder("out");
  EXPECT_EQ(mapped(rio, "a.out", "w"), "out/a.out");
  EXPECT_STREQ(rio.out_folder, "out/");
  replace_io missing;
  missing.SetOutputFolder("nowhere");
  EXPECT_EQ(mapped(missing, "a.out", "w"), "a.out");
  EXPECT_FALSE(fs::exists("nowhere"));
}

TEST_F(FileNamesTest, RewritesOnlyAnOutputFolderThatBeginsWithTheProjectFolder) {
  replace_io rio;
  std::string result;
  rio.FixOutputFolderIfNecessary("results/data/", "data/", result);
  EXPECT_EQ(result, "results/data/");
  EXPECT_FALSE(fs::exists("data"));
  fs::create_directory("data");
  rio.FixOutputFolderIfNecessary("data/results/", "data/", result);
  EXPECT_EQ(result, "results/");
  EXPECT_TRUE(fs::is_directory("data/results"));
  EXPECT_STREQ(rio.out_folder, "results/");
  rio.FixOutputFolderIfNecessary("data/a/b/", "data/", result);
  EXPECT_EQ(result, "");
}

TEST_F(FileNamesTest, LooksForInputsUnderTheProjectFolder) {
  fs::create_directory("p");
  write_file("p/in.dat", "x");
  replace_io rio;
  rio.SetProjectFolder("p");
  EXPECT_EQ(mapped(rio, "in.dat", "r"), "p/in.dat");
  testing::internal::CaptureStdout();
  EXPECT_EQ(mapped(rio, "none.dat", "r"), "p/none.dat");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error getting new filename from none.dat\n");
  EXPECT_EQ(mapped(rio, "\"\"", "r"), "");
}

TEST_F(FileNamesTest, CountsOverlongCandidatesAsNotOpening) {
  replace_io rio;
  const std::string name(1030, 'n');
  testing::internal::CaptureStdout();
  EXPECT_EQ(mapped(rio, name, "w"), name);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error getting new filename from " + name + "\n");
}

TEST_F(FileNamesTest, BuildsFolderTexts) {
  replace_io rio;
  rio.SetProjectFolder("data");
  EXPECT_STREQ(rio.prj_folder, "data/");
  rio.SetProjectFolder("");
  EXPECT_STREQ(rio.prj_folder, "data/");
  rio.SetOutputFolder("out");
  EXPECT_STREQ(rio.out_folder, "out/");
  rio.SetOutputFolder("");
  EXPECT_STREQ(rio.out_folder, "");
  EXPECT_EQ(rio.out_folder_set, 1);
  EXPECT_TRUE(replace_io::DirectoryExists("."));
  EXPECT_FALSE(replace_io::DirectoryExists("no such folder"));

  std::string path;
  replace_io::copyPath("a/b/c.txt", path);
  EXPECT_EQ(path, "a/b/");
  replace_io::copyPath("c.txt", path);
  EXPECT_EQ(path, "");
  std::string folder;
  replace_io::appendPath(folder, "x");
  EXPECT_EQ(folder, "x");
  folder = "a";
  replace_io::appendPath(folder, "x");
  EXPECT_EQ(folder, "a/x");
  folder = "a/";
  replace_io::appendPath(folder, "x");
  EXPECT_EQ(folder, "a/x");
  EXPECT_TRUE(replace_io::isPathAbsolute("/p"));
  EXPECT_TRUE(replace_io::isPathAbsolute("c:\\p"));
  EXPECT_FALSE(replace_io::isPathAbsolute("p/q"));
  EXPECT_FALSE(replace_io::isPathAbsolute(""));
}

}  // namespace
