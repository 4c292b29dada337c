// The host's image stream for the streaming engine (see sim_stream_host.h).
#include "host/sim_stream_host.h"

#include <algorithm>

namespace host {

ImageStream::ImageStream(SimHost& host, std::uint32_t block_bytes) : host_(host), block_bytes_(block_bytes) {
  host_.SetImageStreamHandler([this](int request, std::uint32_t* state, std::uint64_t* position,
                                     std::uint32_t* pair) { return Handle(request, state, position, pair); });
  sim::StreamSourceSet(this);
}

ImageStream::~ImageStream() {
  host_.SetImageStreamHandler(nullptr);
  if (sim::StreamSourceGet() == this) sim::StreamSourceSet(nullptr);
}

std::vector<ImageStream::Request> ImageStream::RequestsOf(int request) const {
  std::vector<Request> out;
  for (const Request& r : requests_)
    if (r.request == request) out.push_back(r);
  return out;
}

bool ImageStream::Handle(int request, std::uint32_t* state, std::uint64_t* position, std::uint32_t* pair) {
  Request r{request, {0, 0}, 0, {0, 0}};
  if (state != nullptr) std::copy(state, state + 2, r.state);
  if (position != nullptr) r.position = *position;
  if (pair != nullptr) std::copy(pair, pair + 2, r.pair);
  requests_.push_back(r);
  switch (request) {
    case 1:
      if (state == nullptr || position == nullptr) return false;
      state[0] = state_[0];
      state[1] = state_[1];
      *position = position_;
      return true;
    case 3:
      if (refuse_seeks_ || position == nullptr) return false;
      SeekTo(*position);
      return true;
    case 2:
      if (position == nullptr) return false;
      SeekTo(*position);
      return true;
    default:
      return false;
  }
}

void ImageStream::SeekTo(std::uint64_t position) {
  position_ = position;
  cursor_ = position;
  streamed_ = 0;
  std::vector<std::uint8_t> first(kPreloadBytes, 0xFF);
  StreamTake(first.data(), kPreloadBytes);
  const std::uint32_t half = half_ != 0 ? 1 : 0;
  sim::StreamRingFill(half * kPreloadBytes, first.data(), kPreloadBytes);
  sim::StreamCurrentBufferSet(static_cast<int>(half));
}

std::uint32_t ImageStream::StreamTake(std::uint8_t* dst, std::uint32_t bytes) {
  const std::uint64_t size = host_.ImageSize();
  std::uint32_t done = 0;
  while (done < bytes && cursor_ < size) {
    const std::uint64_t block = cursor_ / block_bytes_;
    const std::uint64_t block_end = (block + 1) * block_bytes_;
    if (block > UINT32_MAX || !host_.BlockSelected(1, static_cast<std::uint32_t>(block))) {
      cursor_ = block_end;
      continue;
    }
    const std::uint64_t run = std::min<std::uint64_t>({bytes - done, block_end - cursor_, size - cursor_});
    void* at = dst + done;
    const std::uint32_t got = host_.ImageBufGet(static_cast<std::uint32_t>(cursor_), &at, static_cast<std::uint32_t>(run));
    cursor_ += got;
    done += got;
    streamed_ += got;
    if (got < run) break;
  }
  return done;
}

}  // namespace host
