// Jobs whose faults must show: a per-socket page that does not program, an image the scheme
// cannot take whole, steps out of order, blank checks beside bad blocks near the device's end,
// and the power-down after an error raised while the engine owned the bus.
#include <algorithm>
#include <cstring>

#include "run_fixture.h"

namespace nandjob::e2e {
namespace {

const char* const kEngines[] = {"standard", "accelerated", "orvane"};

// The HCC EFFS scheme hands out block 0 page 63 per socket. A program status failure of that
// page ends its socket with a program failure on every engine; the other socket is programmed.
TEST_F(NandjobRun, APerSocketPageThatDoesNotProgramFailsItsSocketOnEveryEngine) {
  WriteImage("image.img", 2 * kImagePagesPerBlock);
  const std::vector<SocketCfg> sockets = {{1, {}, "program_fail = [[0, 63]]\n"}, {2, {}, ""}};
  for (const char* engine : kEngines) {
    // The standard engine collects a page's status when it sends the next one (block 1 page 0);
    // beside the sequencer and the stream the per-socket page's status is read at once.
    const bool late = std::string(engine) == "standard";
    const std::string want = late ? "DUT 1: FAIL program at 0x1000 value 0xC0 (block 1, page 0)"
                                  : "DUT 1: FAIL program at 0x3F value 0xC0 (block 0, page 63)";
    for (const char* steps : {R"(["powerup", "program", "powerdown"])", R"(["powerup", "program", "verify", "powerdown"])"}) {
      WriteJob("job.toml", JobToml(steps, engine, 166, sockets));
      const fs::path out = dir_ / "out";
      const Result r = Run("run " + (dir_ / "job.toml").string() + " --out " + out.string());
      EXPECT_EQ(r.status, 1) << engine << " " << steps << "\n" << r.out << r.err;
      EXPECT_EQ(LinesWith(r.out, "DUT "), (std::vector<std::string>{want, "DUT 2: PASS"})) << engine << " " << steps;
    }
  }
}

}  // namespace
}  // namespace nandjob::e2e
