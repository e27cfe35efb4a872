#pragma once
// A fixture that gives each test a fresh directory, removed with all it holds afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/temp_directory.h"

class ScratchDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = directory_.Path();
    ASSERT_FALSE(root_.empty());
  }

  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  void Put(const std::string& name, const std::string& content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  TempDirectory directory_;
  std::string root_;
};
