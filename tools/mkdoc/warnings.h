// Warnings about a source that reads, but surely does not say what its
// author meant. Each is "FILE:LINE: warning: ..."; mkdoc prints them on
// standard error and still writes the document.
//   - The first line looks like a header line ("Title: ...", "titel: ...")
//     but its key is unknown or not in lower case, and a line "---"
//     follows: the intended header is taken as text.
//   - A line is wider than the 256 columns the viewer can reach (its window
//     moves up to column 176 and shows 80).
#pragma once

#include <string>
#include <vector>

#include "tools/mkdoc/source.h"
#include "viewer/document.h"

namespace mkdoc {

// The columns of a line that the viewer can show.
inline constexpr uint32_t kViewerColumns = 256;

// `document` is the source encoded.
std::vector<std::string> SourceWarnings(const Source& source, const viewer::Document& document);

}  // namespace mkdoc
