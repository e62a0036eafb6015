// The byte scanning that both line rules of SPAVLEN share: bit masks of the
// bytes of interest in windows of 64 input bytes (SSE2 compares, or a plain
// loop where SSE2 is missing), and copies of fixed size whose excess lands
// beyond the output position and is overwritten later.
//
// Every load reads a whole window, so a buffer handed to these helpers needs
// slack after its data (see kInputSlack and kOutputSlack in expand.h).
#pragma once

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace spavlen::scan {

// The scan works on windows of 64 input bytes: one bit per byte.
inline constexpr unsigned kWindow = 64;

#ifdef __SSE2__

inline __m128i Load16(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store16(std::uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Bit i set when byte i of the 16 at p is one of kBytes.
template <std::uint8_t... kBytes>
inline std::uint64_t Mask16(const std::uint8_t* p) {
  __m128i v = Load16(p);
  __m128i m = _mm_setzero_si128();
  ((m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kBytes))))), ...);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(m));
}

inline void Copy16(std::uint8_t* dst, const std::uint8_t* src) { Store16(dst, Load16(src)); }

#else  // portable version

template <std::uint8_t... kBytes>
inline std::uint64_t Mask16(const std::uint8_t* p) {
  std::uint64_t m = 0;
  for (unsigned k = 0; k < 16; ++k) {
    std::uint8_t b = p[k];
    if (((b == kBytes) || ...)) m |= std::uint64_t{1} << k;
  }
  return m;
}

inline void Copy16(std::uint8_t* dst, const std::uint8_t* src) { std::memcpy(dst, src, 16); }

#endif

// Bit i set when byte i of the 64 at p is one of kBytes.
template <std::uint8_t... kBytes>
inline std::uint64_t Mask64(const std::uint8_t* p) {
  return Mask16<kBytes...>(p) | Mask16<kBytes...>(p + 16) << 16 |
         Mask16<kBytes...>(p + 32) << 32 | Mask16<kBytes...>(p + 48) << 48;
}

// Copies 64 bytes, of which the caller needs only the first ones.
inline void CopyWindow(std::uint8_t* dst, const std::uint8_t* src) {
  Copy16(dst, src);
  Copy16(dst + 16, src + 16);
  Copy16(dst + 32, src + 32);
  Copy16(dst + 48, src + 48);
}

// Copies the len bytes of a run (len < 64): 32 or 64 bytes in fact.
inline void CopyRun(std::uint8_t* dst, const std::uint8_t* src, unsigned len) {
  Copy16(dst, src);
  Copy16(dst + 16, src + 16);
  if (len > 32) {
    Copy16(dst + 32, src + 32);
    Copy16(dst + 48, src + 48);
  }
}

}  // namespace spavlen::scan
