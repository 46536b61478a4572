// The errors of the document tool. Every failure reaches the user as one
// message; a source error says where, as FILE:LINE:COLUMN.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace mkdoc {

// A failure with a message ready for the user (without the "mkdoc: "
// prefix the command line puts before it).
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A fault in a document source. Lines and columns count from 1; a column
// counts characters, not bytes.
class SourceError : public Error {
 public:
  SourceError(std::string file, uint32_t line, uint32_t column, std::string reason)
      : Error(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + reason),
        file_(std::move(file)),
        line_(line),
        column_(column),
        reason_(std::move(reason)) {}

  const std::string& file() const { return file_; }
  uint32_t line() const { return line_; }
  uint32_t column() const { return column_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string file_;
  uint32_t line_;
  uint32_t column_;
  std::string reason_;
};

}  // namespace mkdoc
