# The viewer's sources, named once for every build: the host build
# (viewer/CMakeLists.txt), the DOS project (platform/dos) and the Windows
# build include this file. Names are relative to this folder. A new source
# of the viewer goes into one of these lists and nowhere else.

# The viewer's logic (no operating-system header): every build.
set(viewer_sources
  document.cpp
  line_store.cpp
  plain_text.cpp
  render.cpp
  search_filter.cpp
  viewer.cpp
  scroll.cpp
  search.cpp
  contents.cpp
  output.cpp
  attachment_check.cpp
  pager.cpp
)

# The trailer of a self-displaying program with its check value (zlib's
# CRC-32): the builds that read a program file through the host's files.
set(viewer_attachment_sources attachment.cpp)
