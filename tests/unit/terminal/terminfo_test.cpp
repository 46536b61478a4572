/*
 * Checks how Terminfo turns the answers of a lookup function into numbers, flags, strings and
 * cursor moves. The lookups are small lambdas or the built-in xterm. A missing capability gives
 * -1, false or, for cup, the ANSI move, and padding marks are removed from strings.
 */
#include "platform/terminal/terminfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/escaped.h"

namespace terminal {
namespace {

using test::Escaped;

TEST(Terminfo, EveryQuestionGoesThroughTheOneLookup) {
  // Records each name in order, so the last comparison also catches a lookup that is extra,
  // missing or repeated.
  std::vector<std::string> asked;
  Terminfo t([&asked](std::string_view name) -> std::optional<std::string> {
    asked.emplace_back(name);
    if (name == "colors") return "8";
    if (name == "am") return "1";
    if (name == "cup") return "\x1b[%i%p1%d;%p2%dH$<5>";
    if (name == "bel") return "\a$<2*/>";
    return std::nullopt;
  });
  EXPECT_EQ(t.Number("colors"), 8);
  EXPECT_EQ(t.Number("lines"), -1);
  EXPECT_TRUE(t.Flag("am"));
  EXPECT_FALSE(t.Flag("xenl"));
  EXPECT_EQ(Escaped(t.String("bel")), Escaped("\a"));
  // MoveTo counts from 0 and %i adds 1, so 2, 4 becomes 3;5; the padding is gone.
  EXPECT_EQ(Escaped(t.MoveTo(2, 4)), Escaped("\x1b[3;5H"));
  EXPECT_EQ(asked, (std::vector<std::string>{"colors", "lines", "am", "xenl", "bel", "cup"}));
}

TEST(Terminfo, CursorMoveWithoutCupIsTheAnsiOne) {
  Terminfo none([](std::string_view) { return std::optional<std::string>(); });
  EXPECT_EQ(Escaped(none.MoveTo(0, 0)), Escaped("\x1b[1;1H"));
  EXPECT_EQ(Escaped(none.MoveTo(24, 79)), Escaped("\x1b[25;80H"));
}

TEST(Terminfo, PaddingIsStripped) {
  // Only a complete mark with a number is padding; other text that begins with $< stays.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"\x1b[H$<5>", "\x1b[H"},
      {"$<2.5*/>\x1b[J", "\x1b[J"},
      {"cost $<x> stays", "cost $<x> stays"},
      {"$<", "$<"},
      {"a$<>b", "a$<>b"},
  };
  for (const auto& c : cases) EXPECT_EQ(StripPadding(c.in), c.out) << Escaped(c.in);
}

TEST(Terminfo, BuiltinXtermHasWhatTheBackendUses) {
  Terminfo t(BuiltinXterm());
  for (const char* name :
       {"cup", "sgr0", "cnorm", "civis", "rmam", "smam", "kcuu1", "kf1", "kf12"}) {
    EXPECT_FALSE(t.String(name).empty()) << name;
  }
  EXPECT_EQ(t.Number("colors"), 256);
  EXPECT_EQ(t.Number("lines"), -1);  // the geometry falls back to 25 x 80
}

}  // namespace
}  // namespace terminal
