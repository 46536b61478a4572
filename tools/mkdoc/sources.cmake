# The document tool's source reader and encoder, named once for every build
# that shows a text it is given: the host build (tools/mkdoc/CMakeLists.txt)
# and the Windows build include this file. Names are relative to this
# folder.
set(mkdoc_encoder_sources
  document_head.cpp
  encoder.cpp
  shown.cpp
  source.cpp
  text_document.cpp
  text_stream.cpp
)
