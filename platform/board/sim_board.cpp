// The one simulated board of the process: power-on state, reset and board types.
#include <stdexcept>
#include <string>

#include "board/sim_board.h"

namespace sim {
namespace {

// Memory-controller set-up of the two board types. The FPGA sits at 0xFA400000 on chip
// select 3 (type 1) or chip select 0 (type 2); the other bank holds the boot flash.
constexpr std::uint32_t kFpgaBank = 0xFA400001;    // base 0xFA4xxxxx, valid bit
constexpr std::uint32_t kFlashBank = 0xFE000001;
constexpr std::uint32_t kOptionMask = 0xFFFF0000;  // address mask; SCY (bits 4-7) = wait states
constexpr int kDefaultWaitStates = 3;

void ApplyType(BoardState& b, int type, int wait_states) {
  if (wait_states < 0 || wait_states > 15)
    throw std::logic_error("sim::BoardTypeSet: wait states " + std::to_string(wait_states) + " outside 0..15");
  const std::uint32_t option = kOptionMask | static_cast<std::uint32_t>(wait_states) << 4;
  switch (type) {
    case 0:  // no bank at the FPGA's address: the board type cannot be told
      b.br[0] = kFlashBank;
      b.orr[0] = kOptionMask;
      b.br[3] = 0;
      b.orr[3] = 0;
      break;
    case 1:
      b.br[0] = kFlashBank;
      b.orr[0] = kOptionMask;
      b.br[3] = kFpgaBank;
      b.orr[3] = option;
      break;
    case 2:
      b.br[0] = kFpgaBank;
      b.orr[0] = option;
      b.br[3] = 0;
      b.orr[3] = 0;
      break;
    default:
      throw std::logic_error("sim::BoardTypeSet: unknown board type " + std::to_string(type));
  }
}

}  // namespace

BoardState& Board() {
  static BoardState* b = [] {
    auto* s = new BoardState;
    ApplyType(*s, 1, kDefaultWaitStates);
    return s;
  }();
  return *b;
}

void BoardReset() {
  BoardState& b = Board();
  auto devices = b.device;
  b = BoardState{};
  b.device = devices;
  ApplyType(b, 1, kDefaultWaitStates);
}

void BoardTypeSet(int type, int wait_states) { ApplyType(Board(), type, wait_states); }

}  // namespace sim
