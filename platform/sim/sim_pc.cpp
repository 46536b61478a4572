/*
 * Runs a program against a machine whose display, keyboard and DOS host are all one SimPc object.
 * Keys and resizes wait in a single queue that WaitKey empties from the front; file calls go on to
 * files_ in a temporary directory, while printer writes and program starts are recorded in memory.
 * A test fills the script and sets faults or hooks first, then calls RunUntilEnd, and reads the
 * results from the SimPc afterwards. A program that asks for more input than the script holds is
 * ended by the ScriptEnded exception.
 */
#include "platform/sim/sim_pc.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/host/dos_paths.h"

namespace sim {
namespace keys {

// A place that needs Ctrl or Alt does not count as plain typing: 'q' gets scan code 10h, but 11h,
// which sits on the same key with Ctrl, gets scan code 0.
pc::Key Char(uint8_t ch) {
  if (ch == pc::chr::kEnter) return kEnter;
  if (ch == pc::chr::kBackspace) return kBackspace;
  if (ch == pc::chr::kEsc) return kEsc;
  if (ch < pc::kKeyPlaces.size() && pc::kKeyPlaces[ch].found &&
      (pc::kKeyPlaces[ch].modifiers & ~pc::kShift) == 0) {
    return pc::Key{pc::kKeyPlaces[ch].position, ch};
  }
  return pc::Key{0, ch};
}

// Only the position comes from the table; the modifiers stored there are replaced by Alt. The mask
// keeps a byte above 7Fh from indexing past the ASCII entries.
pc::Key Alt(char letter) {
  return pc::KeyAt(pc::kKeyPlaces[static_cast<unsigned char>(letter) & 0x7F].position, pc::kAlt);
}

pc::Key Ctrl(char letter) {
  return pc::KeyAt(pc::kKeyPlaces[static_cast<unsigned char>(letter) & 0x7F].position, pc::kCtrl);
}

}  // namespace keys

namespace {

// A directory of its own under the system's temporary directory.
std::string MakeDirectory() {
  static int serial = 0;
  const auto base = std::filesystem::temp_directory_path();
  std::random_device seed;
  for (;;) {
    // create_directory returns false for a directory that exists already, so a name in use leads
    // to another try and is never shared. Other failures throw.
    auto dir = base / ("simpc-" + std::to_string(seed()) + "-" + std::to_string(++serial));
    if (std::filesystem::create_directory(dir)) return dir.string();
  }
}

}  // namespace

// The order of the members matters: files_ needs dir_ and keeps to the faults declared before it.
// script_ is built after machine_, so the Machine constructor must not call WaitKey.
SimPc::SimPc(pc::Machine::Config config)
    : dir_(MakeDirectory()), files_(dir_, &faults), machine_(config, *this, *this, *this) {}

SimPc::~SimPc() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void SimPc::PutFile(const std::string& name, const std::vector<uint8_t>& bytes, bool read_only) {
  const std::string path = host::JoinPath(dir_, name);
  std::error_code absent;  // a file that is not there yet has no bits to change
  // A file put read-only earlier could not be opened for writing again, so the owner's write bit
  // is set first.
  std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add, absent);
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // The temporary stream is closed at the end of its statement, so the bytes are written before
  // the write bits go.
  if (read_only) {
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
  }
}

// Nothing means no such file; an empty file gives an empty vector.
std::optional<std::vector<uint8_t>> SimPc::FileBytes(const std::string& name) const {
  auto entry = host::FindEntryNoCase(dir_, name);
  if (!entry) return std::nullopt;
  std::ifstream in(host::JoinPath(dir_, *entry), std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

void SimPc::Type(std::initializer_list<pc::Key> keys) {
  for (pc::Key k : keys) Type(k);
}

void SimPc::TypeText(std::string_view text) {
  for (char c : text) Type(keys::Char(static_cast<uint8_t>(c)));
}

// The step takes its turn among the keys. While it is at the front KeyWaiting says false, so only
// WaitKey delivers it.
void SimPc::Resize(int rows, int cols) { script_.push_back({pc::Key{}, true, rows, cols}); }

std::string SimPc::RowText(int row) const {
  std::string s;
  for (int c = 0; c < machine_.Cols(); ++c) s += static_cast<char>(machine_.At(row, c).ch);
  return s;
}

pc::KeyEvent SimPc::WaitKey() {
  // The hook runs before the test for an empty script, so it can still add the key that keeps the
  // run going.
  if (on_wait) on_wait(*this);
  if (script_.empty()) throw ScriptEnded{};
  Step s = script_.front();
  script_.pop_front();
  pc::KeyEvent e;
  e.key = s.key;
  e.resized = s.resize;
  e.rows = s.rows;
  e.cols = s.cols;
  return e;
}

pc::DosResult SimPc::Create(std::string_view name, uint8_t attribute) {
  return files_.Create(name, attribute);
}

pc::DosResult SimPc::Write(uint16_t handle, std::span<const uint8_t> bytes) {
  // Counts attempts, failed ones included.
  ++writes;
  return files_.Write(handle, bytes);
}

pc::DosResult SimPc::Close(uint16_t handle) { return files_.Close(handle); }

pc::DosResult SimPc::PrinterWrite(std::span<const uint8_t> bytes) {
  if (printer_offline) return pc::DosResult::Device(pc::kCritDriveNotReady);
  // A refused write leaves nothing of itself in printed, but what earlier writes of the job put
  // there stays. The test for empty must come before back().
  if (printer_refuses_job && !bytes.empty() && bytes.back() == 0x0C) {
    return pc::DosResult::Device(pc::kCritDriveNotReady);
  }
  printed.insert(printed.end(), bytes.begin(), bytes.end());
  return pc::DosResult::Ok(static_cast<uint16_t>(bytes.size()));
}

pc::DosResult SimPc::Exec(std::string_view path, std::span<const uint8_t> tail) {
  // Recorded before the outcome is known, so a start that fails for want of a program shows up
  // too.
  execs.push_back({std::string(path), std::vector<uint8_t>(tail.begin(), tail.end())});
  if (!program) return pc::DosResult::Fail(pc::kDosFileNotFound);
  return program(*this);
}

// A plain return counts as exit with code 0. Exceptions other than these three pass through to the
// caller.
RunEnd RunUntilEnd(SimPc& sim, const std::function<void(pc::Machine&)>& program) {
  try {
    program(sim.machine());
  } catch (const pc::ProgramExit& e) {
    return {RunEnd::Kind::kExit, e.code};
  } catch (const pc::ProgramBreak&) {
    return {RunEnd::Kind::kBreak, 0};
  } catch (const ScriptEnded&) {
    return {RunEnd::Kind::kScriptEnded, 0};
  }
  return {RunEnd::Kind::kExit, 0};
}

}  // namespace sim
