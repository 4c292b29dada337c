// The checks the scheme sweeps make of every scheme on the bench.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/scheme_bench.h"

namespace bench {

// The build logged "Bad blocking scheme = " with the scheme's display name.
inline void ExpectSchemeLine(const SchemeBench& b, const std::string& name) {
  const auto& log = b.Log();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [&](const std::string& l) { return l.rfind("Bad blocking scheme = " + name, 0) == 0; }))
      << "no \"Bad blocking scheme = " << name << "\"";
}

// Powered up with `bad`: no stop asked, no socket failed (the event log shown if one did), and
// block 0 translates. A failed power-up is fatal to the caller's test.
inline void ExpectPowersUpClean(SchemeBench& b, const SocketBadBlocks& bad) {
  ASSERT_TRUE(b.PowerUp(bad)) << b.ErrorCode() << " " << b.ErrorMessage();
  EXPECT_FALSE(b.StopAsked());
  EXPECT_TRUE(b.Fails().empty()) << [&] {
    std::string l;
    for (const std::string& line : b.Log()) l += line;
    return l;
  }();
  EXPECT_TRUE(b.Translate(0).has_value()) << b.ErrorMessage();
}

}  // namespace bench
