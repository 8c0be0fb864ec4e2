/*
 * Decodes one Brotli stream with the library's streaming decoder. The output buffer is grown until
 * the decoder reports success, truncation or error. The decoder state is freed by the unique_ptr's
 * deleter on every return path.
 */
#include "assets/brotli_decode.h"

#include <algorithm>
#include <memory>

#include <brotli/decode.h>

namespace boru {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_brotli_stream(std::span<const std::uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  // At least one byte, so that doubling can grow the buffer even for empty input, where 0 * 2
  // would stay 0 and the loop would never advance.
  std::vector<std::uint8_t> out(std::max<std::size_t>(compressed.size(), 1));
  const std::uint8_t* next_in = compressed.data();
  std::size_t avail_in = compressed.size();
  std::size_t produced = 0;
  for (;;) {
    // The output pointers are recomputed on every pass, because the resize below may move the
    // buffer.
    std::uint8_t* next_out = out.data() + produced;
    std::size_t avail_out = out.size() - produced;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // The decoder lowers avail_out by what it wrote, so used space is the size minus what is left.
    produced = out.size() - avail_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (avail_in != 0) return std::nullopt;  // bytes after the end of the stream
        out.resize(produced);
        return out;
      // Doubling from the compressed size: a 100-byte stream tries 100, then 200, then 400 bytes
      // of output until it fits.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: out.resize(out.size() * 2); break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // all input given: the stream is truncated
      case BROTLI_DECODER_RESULT_ERROR: return std::nullopt;
    }
  }
}

}  // namespace boru
