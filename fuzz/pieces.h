// SPDX-License-Identifier: MIT
// How a stream is cut into the pieces that its reads return. Cut 0 gives
// whole blocks of 64 KiB, as a file does; any other cut gives pieces of
// sizes drawn from it, at most 2 << (cut % 16) bytes, as a pipe may deliver
// them. A read takes one piece, or what is left of the stream; at its end
// it takes nothing, and a reader that needs a byte asks again only when it
// has used up the piece before.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

struct PieceStream {
  PieceStream() = default;
  PieceStream(std::string_view bytes, unsigned cut_seed)
      : text(bytes), cut(cut_seed), state(cut_seed * 2654435761u + 1) {}

  // The size of the next read, and the bytes before it all delivered.
  std::size_t take() {
    state = state * 1103515245u + 12345u;
    std::size_t most = std::size_t{2} << (cut % 16);
    std::size_t k = cut == 0 ? kBlock : 1 + (state >> 8) % most;
    k = std::min(k, text.size() - delivered);
    delivered += k;
    return k;
  }

  static constexpr std::size_t kBlock = std::size_t{64} * 1024;
  std::string_view text;
  std::size_t delivered = 0;  // bytes read so far: [0, delivered) of text
  unsigned cut = 0;
  std::uint32_t state = 1;
};
