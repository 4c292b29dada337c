// The engine behaviours behind the board's address decoder. Each is implemented in its own
// file (sim_engine.cpp: software cycles; sim_sequencer.cpp: page sequencer; sim_stream.cpp:
// streaming loader), so that the decoder stays a plain register file.
#pragma once

#include <cstdint>

namespace sim {

// Software cycles (gang port, single-socket port).
void EngineGangWrite(std::uint16_t value);
std::uint16_t EngineGangRead();
void EngineSingleWrite(std::uint16_t value);
std::uint16_t EngineSingleRead();

// Sequencer registers B+0x80 .. B+0xB0 (offset from B).
void SequencerWrite(std::uint32_t offset, std::uint32_t value);
std::uint32_t SequencerRead(std::uint32_t offset);

// Streaming registers 0x218 .. 0x250 (offset from B).
void StreamWrite(std::uint32_t offset, std::uint32_t value);
std::uint32_t StreamRead(std::uint32_t offset);

}  // namespace sim
