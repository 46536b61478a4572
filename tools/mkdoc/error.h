// The errors of the document tool. Every failure reaches the user as one
// message; a source error says where, as FILE:LINE:COLUMN, and a source
// with many faults gives them all.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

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

// Every fault found in a source, in the order of the file (by line, then
// column); what() and the accessors are those of the first.
class SourceErrors : public SourceError {
 public:
  explicit SourceErrors(std::vector<SourceError> all)
      : SourceError(all.front()), all_(std::move(all)) {}

  const std::vector<SourceError>& all() const { return all_; }

 private:
  std::vector<SourceError> all_;
};

// Throws SourceErrors with `faults`, if there are any, in the order given.
inline void ThrowFaults(std::vector<SourceError> faults) {
  if (!faults.empty()) throw SourceErrors(std::move(faults));
}

// The faults a message lists one by one; a count tells of the rest.
inline constexpr size_t kMaxErrorsShown = 20;

}  // namespace mkdoc
