// A temporary directory with small executable scripts, and PATH pointing
// at it for the length of a test.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/temp_dir.h"

namespace test {

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    had_path_ = path != nullptr;
    if (path) old_path_ = path;
  }
  void TearDown() override {
    if (had_path_) {
      ::setenv("PATH", old_path_.c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // A shell script; its own PATH reaches the system's tools.
  void Script(const std::string& name, const std::string& body, bool executable = true) {
    std::ofstream out(Path(name));
    out << "#!/bin/sh\nPATH=/usr/bin:/bin\n" << body << "\n";
    out.close();
    ::chmod(Path(name).c_str(), executable ? 0755 : 0644);
  }

  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  void UsePath(const std::string& path) { ::setenv("PATH", path.c_str(), 1); }

  TempDir tmp_{"unit_host"};
  std::string dir_ = tmp_.path();
  std::string old_path_;
  bool had_path_ = false;
};

}  // namespace test
