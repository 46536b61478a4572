// Outside bytes in the tool's messages: a name or path from the command
// line, a document or a source goes through Shown() before it is quoted,
// so that none of its bytes acts on the terminal that shows the message.
#pragma once

#include <string>
#include <string_view>

namespace mkdoc {

// `bytes` as a message shows them: printable ASCII as it is, a backslash
// doubled, the UTF-8 of a printable character beyond ASCII as it is; every
// other byte (a control character, DEL, a C1 control, a bidirectional or
// other format control, a byte of no valid UTF-8) as \xNN.
std::string Shown(std::string_view bytes);

}  // namespace mkdoc
