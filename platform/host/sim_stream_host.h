// The host's image stream for the streaming engine: it answers ImageStreamCtl and feeds the
// board's loader. The stream is the image from the position of the last seek, with the blocks
// the host's program selection (kind 1) leaves out taken out of it: the module passes over
// those blocks without moving its stream positions.
//
// Requests: 1 reads the state (two words, {0, 1} unless set otherwise) and the position (the
// last seek or report; all ones before the first); 3 seeks: the stream goes to the position
// and its first 0x2000 bytes are put into the current half of the ring (half 0 unless set
// otherwise), the loader continuing after them; 2 reports the position a run reached, and the
// stream is set up there as by a seek, so that a run starting there finds its data in place.
#pragma once

#include <cstdint>
#include <vector>

#include "board/sim_stream.h"
#include "host/sim_host.h"

namespace host {

class ImageStream : public sim::StreamSource {
 public:
  static constexpr std::uint32_t kPreloadBytes = 0x2000;
  static constexpr std::uint32_t kDefaultBlockBytes = 2112 * 64;

  // Installs itself as the host's stream handler and the board's stream source.
  explicit ImageStream(SimHost& host, std::uint32_t block_bytes = kDefaultBlockBytes);
  ~ImageStream() override;
  ImageStream(const ImageStream&) = delete;
  ImageStream& operator=(const ImageStream&) = delete;

  // ---- Faults and choices ----
  void RefuseSeeks(bool refuse) { refuse_seeks_ = refuse; }
  void StateSet(std::uint32_t w0, std::uint32_t w1) {
    state_[0] = w0;
    state_[1] = w1;
  }
  void PreloadHalfSet(int half) { half_ = half; }

  // ---- What happened ----
  struct Request {
    int request;
    std::uint32_t state[2];
    std::uint64_t position;
    std::uint32_t pair[2];
  };
  const std::vector<Request>& Requests() const { return requests_; }
  std::vector<Request> RequestsOf(int request) const;
  void ClearRequests() { requests_.clear(); }
  std::uint64_t Position() const { return position_; }
  // Image offset of the next byte the stream hands out.
  std::uint64_t Cursor() const { return cursor_; }
  // Stream bytes handed out since the last seek (the preload included).
  std::uint64_t Streamed() const { return streamed_; }

  std::uint32_t StreamTake(std::uint8_t* dst, std::uint32_t bytes) override;

 private:
  bool Handle(int request, std::uint32_t* state, std::uint64_t* position, std::uint32_t* pair);
  void SeekTo(std::uint64_t position);

  SimHost& host_;
  std::uint32_t block_bytes_;
  bool refuse_seeks_ = false;
  std::uint32_t state_[2] = {0, 1};
  int half_ = 0;
  std::uint64_t position_ = ~std::uint64_t{0};
  std::uint64_t cursor_ = 0;
  std::uint64_t streamed_ = 0;
  std::vector<Request> requests_;
};

}  // namespace host
