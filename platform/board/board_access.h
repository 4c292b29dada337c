// The only way the module reaches the controller board: FPGA registers and RAMs and the
// processor's special registers, by 32-bit bus address. The module never dereferences a
// hardware address.
#pragma once

#include <cstddef>
#include <cstdint>

namespace board {

std::uint16_t Read16(std::uint32_t addr);
void Write16(std::uint32_t addr, std::uint16_t value);
std::uint32_t Read32(std::uint32_t addr);
void Write32(std::uint32_t addr, std::uint32_t value);

// Runs of 16-bit port accesses in one call, for the loops that drive data cycles in software:
// each makes the same accesses, in the same order and with the same effects, as the loop it
// names.
// for i < n: Write16(addr, src[i])
void Write16Run(std::uint32_t addr, const std::uint8_t* src, std::size_t n);
// for i < n: dst[i] = low byte of Read16(addr)
void Read16Run(std::uint32_t addr, std::uint8_t* dst, std::size_t n);
// for i < n: *value = Read16(addr), stopping after the first value other than 0. Returns the
// reads made; *value is 0 when none gave another value.
std::size_t Read16Until(std::uint32_t addr, std::size_t n, std::uint16_t* value);
// for i < n: Write16(write_addr, src[i]), *value = Read16(addr), stopping after the first value
// other than 0. Returns the pairs made; *value is 0 when none gave another value.
std::size_t Write16Read16Until(std::uint32_t write_addr, std::uint32_t addr, const std::uint8_t* src, std::size_t n,
                               std::uint16_t* value);

// Block copies into and out of the FPGA RAMs, bytes in buffer order (a RAM is byte memory;
// a 32-bit access to it is big-endian).
void CopyTo(std::uint32_t addr, const void* src, std::size_t bytes);
void CopyFrom(void* dst, std::uint32_t addr, std::size_t bytes);

// Processor special registers.
std::uint32_t ImmrGet();  // internal memory map register; its high half is the IMMR block base
std::uint32_t PvrGet();   // processor version register
// Switches the external-interrupt enable (MSR[EE]); returns the previous state.
bool ExtIntEnableSet(bool on);

}  // namespace board
