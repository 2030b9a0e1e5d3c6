// exp, expm1, log10 and tanh on a vector of doubles, inline, from the classic reductions (Tang's
// table-driven exp, Cody-Waite for tanh's exponential, the fdlibm logarithm with its
// extra-precision tail), within about one ulp of the exact value (the tests measure the bound
// for both forms).
//
// The includer defines VORL_FORM_NAMESPACE, each form compiling its own copy (Forms.h), and
// VORL_FORM_LANES: 2 with SSE2 (after including <emmintrin.h>), 4 where AVX2 and FMA may be
// used, 8 where AVX-512F/DQ/VL may be used as well (after including <immintrin.h>). Without AVX only adds, multiplies, divides,
// table loads and bit operations are used; with it the compiler may fuse a multiply and an add
// into one FMA, so the forms can differ in the last bit (nothing here relies on a product being
// rounded, and tanh's exact product is an FMA there). The AVX-512 form does per lane what the
// AVX2 form does.
// Without AVX the compiler warns that four-lane values change the call ABI (-Wpsabi); every
// function here is inline, so no such value crosses a call. On processors other than x86-64 the
// two-lane form is plain GCC vector code, which the compiler maps to the processor's own vector
// instructions (NEON on arm64) with the same results lane by lane.

#include "ExpTable.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

// Always inlined: no vector register survives a call, so a call would spill every one its
// caller holds.
#define VORL_VECTOR_INLINE [[gnu::always_inline]] inline

namespace vorl::engine::VORL_FORM_NAMESPACE
{
// Eight lanes with AVX-512, four with AVX, two without: as many as one register holds, so that
// the polynomials' partial terms stay in registers.
constexpr int lanesPerVector = VORL_FORM_LANES;
static_assert (lanesPerVector == 2 || lanesPerVector == 4 || lanesPerVector == 8);
using Doubles = double __attribute__ ((vector_size (8 * lanesPerVector)));
using Bits = std::int64_t __attribute__ ((vector_size (8 * lanesPerVector)));
using UnsignedBits = std::uint64_t __attribute__ ((vector_size (8 * lanesPerVector)));

VORL_VECTOR_INLINE Doubles loadDoubles (const double* p) noexcept
{
    Doubles v;
    std::memcpy (&v, p, sizeof v);
    return v;
}
VORL_VECTOR_INLINE void storeDoubles (double* p, Doubles v) noexcept { std::memcpy (p, &v, sizeof v); }
VORL_VECTOR_INLINE Doubles splat (double v) noexcept
{
#if VORL_FORM_LANES == 8
    return _mm512_set1_pd (v);
#elif VORL_FORM_LANES == 4
    return _mm256_set1_pd (v);
#elif defined (__x86_64__)
    return _mm_set1_pd (v);
#else
    Doubles lanes;   // not 0 + v, which would turn -0 into +0
    for (auto lane = 0; lane < lanesPerVector; ++lane)
        lanes[lane] = v;
    return lanes;
#endif
}
// The same bits as another vector type. Arithmetic on bits is done unsigned, so that it wraps
// (for NaN, say) instead of overflowing.
template <typename To, typename From>
VORL_VECTOR_INLINE To bitCast (From from) noexcept
{
    static_assert (sizeof (To) == sizeof (From));
    To to;
    std::memcpy (&to, &from, sizeof to);
    return to;
}
VORL_VECTOR_INLINE Doubles select (Bits mask, Doubles yes, Doubles no) noexcept { return mask ? yes : no; }
// a > b ? a : b and a < b ? a : b, lane by lane, in one instruction each (so b where either
// is NaN).
VORL_VECTOR_INLINE Doubles maxOf (Doubles a, Doubles b) noexcept
{
#if VORL_FORM_LANES == 8
    // The masked forms over all lanes here and below: GCC 12 warns of the undefined source the
    // unmasked forms pass.
    return _mm512_mask_max_pd (a, 0xff, a, b);
#elif VORL_FORM_LANES == 4
    return _mm256_max_pd (a, b);
#elif defined (__x86_64__)
    return _mm_max_pd (a, b);
#else
    return a > b ? a : b;
#endif
}
VORL_VECTOR_INLINE Doubles minOf (Doubles a, Doubles b) noexcept
{
#if VORL_FORM_LANES == 8
    return _mm512_mask_min_pd (a, 0xff, a, b);
#elif VORL_FORM_LANES == 4
    return _mm256_min_pd (a, b);
#elif defined (__x86_64__)
    return _mm_min_pd (a, b);
#else
    return a < b ? a : b;
#endif
}
// Whether any lane of a comparison's mask is set: its sign bits, gathered.
VORL_VECTOR_INLINE bool anyLane (Bits mask) noexcept
{
#if VORL_FORM_LANES == 8
    return _mm512_movepi64_mask (bitCast<__m512i> (mask)) != 0;
#elif VORL_FORM_LANES == 4
    const auto m = bitCast<__m256d> (mask);
    return _mm256_testz_pd (m, m) == 0;
#elif defined (__x86_64__)
    return _mm_movemask_pd (bitCast<__m128d> (mask)) != 0;
#else
    auto any = mask[0];
    for (auto lane = 1; lane < lanesPerVector; ++lane)
        any |= mask[lane];
    return any < 0;
#endif
}

// Correctly rounded, as std::sqrt.
VORL_VECTOR_INLINE Doubles squareRoot (Doubles v) noexcept
{
#if VORL_FORM_LANES == 8
    return _mm512_mask_sqrt_pd (v, 0xff, v);
#elif VORL_FORM_LANES == 4
    return _mm256_sqrt_pd (v);
#elif defined (__x86_64__)
    return _mm_sqrt_pd (v);
#else
    for (auto lane = 0; lane < lanesPerVector; ++lane)
        v[lane] = __builtin_sqrt (v[lane]);
    return v;
#endif
}

// Each lane rounded to single precision and back.
VORL_VECTOR_INLINE Doubles roundedToFloat (Doubles v) noexcept
{
#if VORL_FORM_LANES == 8 || ! defined (__x86_64__)
    using Singles = float __attribute__ ((vector_size (4 * lanesPerVector)));
    return __builtin_convertvector (__builtin_convertvector (v, Singles), Doubles);
#elif VORL_FORM_LANES == 4
    return _mm256_cvtps_pd (_mm256_cvtpd_ps (v));
#else
    return _mm_cvtps_pd (_mm_cvtpd_ps (v));
#endif
}

namespace detail
{
constexpr double roundingMagic = 6755399441055744.0;   // 1.5 * 2^52: adding it rounds to an integer
constexpr double log2e = 1.4426950408889634;
constexpr double ln2Hi = 6.93147180369123816490e-01;   // ln 2 with its low 32 bits zero
constexpr double ln2Lo = 1.90821492927058770002e-10;

// c[0] + c[1] x + ... in Estrin's order: pairs of terms, then pairs of pairs, for a short
// dependency chain. The loops have constant bounds and unroll.
template <std::size_t count>
VORL_VECTOR_INLINE Doubles polynomial (const double* c, Doubles x) noexcept
{
    Doubles terms[count];
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; i += 2, ++n)
        terms[n] = i + 1 < count ? x * c[i + 1] + c[i] : splat (c[i]);
    for (auto power = x * x; n > 1; power = power * power)
    {
        std::size_t m = 0;
        for (std::size_t i = 0; i < n; i += 2, ++m)
            terms[m] = i + 1 < n ? terms[i + 1] * power + terms[i] : terms[i];
        n = m;
    }
    return terms[0];
}

// 1 / (k + 2)!, the coefficients of (e^r - 1 - r) / r^2.
constexpr double seriesTail[] = { 1.0 / 2.0, 1.0 / 6.0, 1.0 / 24.0, 1.0 / 120.0, 1.0 / 720.0, 1.0 / 5040.0,
                                  1.0 / 40320.0, 1.0 / 362880.0, 1.0 / 3628800.0, 1.0 / 39916800.0,
                                  1.0 / 479001600.0, 1.0 / 6227020800.0 };

// e^r - 1 = r + r^2 (1/2 + r/6 + ...): the first term exact, so the rounding errors of the
// rest count only in proportion to r/2. Twelve coefficients (to r^13) reach below 2^-57 for
// |r| <= ln 2 / 2.
template <std::size_t terms>
VORL_VECTOR_INLINE Doubles expm1Series (Doubles r) noexcept
{
    static_assert (terms <= sizeof (seriesTail) / sizeof (seriesTail[0]));
    return r + r * r * polynomial<terms> (seriesTail, r);
}

// The integer in a double (|n| < 2^51) as a 64-bit integer.
VORL_VECTOR_INLINE UnsignedBits integerOf (Doubles n) noexcept
{
    return bitCast<UnsignedBits> (n + roundingMagic) - bitCast<UnsignedBits> (splat (roundingMagic));
}
VORL_VECTOR_INLINE Doubles rounded (Doubles x) noexcept { return (x + roundingMagic) - roundingMagic; }

// 2^n for an integer n in -1022 .. 1023.
VORL_VECTOR_INLINE Doubles powerOfTwo (Doubles n) noexcept { return bitCast<Doubles> ((integerOf (n) + 1023u) << 52); }

// p 2^n for an integer n in -2044 .. 2046, in two factors, so that results near the ends of the
// range neither overflow early nor lose their subnormal digits to a factor that underflows.
VORL_VECTOR_INLINE Doubles scaleByPowerOfTwo (Doubles p, Doubles n) noexcept
{
    const auto half = rounded (n * 0.5);
    return p * powerOfTwo (half) * powerOfTwo (n - half);
}

// x = n ln 2 + r + error, with n an integer and error the rounding error of r.
VORL_VECTOR_INLINE Doubles reduceExp (Doubles x, Doubles n, Doubles& error) noexcept
{
    const auto hi = x - n * ln2Hi;   // exact
    const auto lo = n * ln2Lo;
    const auto r = hi - lo;
    error = (hi - r) - lo;
    return r;
}

// The table's pairs for the indices in `index`: 2^(j/128) as hi + lo.
VORL_VECTOR_INLINE void powerOfTwoFraction (UnsignedBits index, Doubles& hi, Doubles& lo) noexcept
{
    const auto* table = expTable::powersOfTwo;
#if VORL_FORM_LANES == 8
    // As with AVX below, the pairs in four 128-bit places of each register.
    const auto pair = [table] (std::uint64_t j) { return _mm_load_pd (table + 2 * j); };
    const auto two = [&] (int a, int b)
    { return __builtin_shufflevector (pair (index[a]), pair (index[b]), 0, 1, 2, 3); };
    const Doubles even = __builtin_shufflevector (two (0, 2), two (4, 6), 0, 1, 2, 3, 4, 5, 6, 7);
    const Doubles odd = __builtin_shufflevector (two (1, 3), two (5, 7), 0, 1, 2, 3, 4, 5, 6, 7);
    hi = __builtin_shufflevector (even, odd, 0, 8, 2, 10, 4, 12, 6, 14);
    lo = __builtin_shufflevector (even, odd, 1, 9, 3, 11, 5, 13, 7, 15);
#elif VORL_FORM_LANES == 4
    // Each pair in one load, then sorted into lanes: fewer micro-operations than two gathers.
    const auto pair = [table] (std::uint64_t j) { return _mm_load_pd (table + 2 * j); };
    const auto even = _mm256_insertf128_pd (_mm256_castpd128_pd256 (pair (index[0])), pair (index[2]), 1);
    const auto odd = _mm256_insertf128_pd (_mm256_castpd128_pd256 (pair (index[1])), pair (index[3]), 1);
    hi = _mm256_unpacklo_pd (even, odd);
    lo = _mm256_unpackhi_pd (even, odd);
#else
    hi = Doubles { table[2 * index[0]], table[2 * index[1]] };
    lo = Doubles { table[2 * index[0] + 1], table[2 * index[1] + 1] };
#endif
}
} // namespace detail

#if VORL_FORM_LANES == 8
namespace detail
{
// Every eighth entry of the table, 2^(j/16) for j = 0 .. 15 (the same doubles), in four
// registers: each lookup is one two-register permute for the high parts and one for the low.
struct Sixteenths
{
    alignas (64) double hi[16];
    alignas (64) double lo[16];
};
constexpr Sixteenths sixteenths = []
{
    Sixteenths s {};
    for (auto j = 0; j < 16; ++j)
    {
        s.hi[j] = expTable::powersOfTwo[16 * j];
        s.lo[j] = expTable::powersOfTwo[16 * j + 1];
    }
    return s;
}();
constexpr int expBits = 4;
constexpr std::size_t expSeriesTerms = 7;   // to r^8, below 2^-59 for |r| <= ln 2 / 32

VORL_VECTOR_INLINE void expFraction (UnsignedBits index, Doubles& hi, Doubles& lo) noexcept
{
    const auto at = bitCast<__m512i> (index);
    const auto lookUp = [at] (const double* table)
    { return bitCast<Doubles> (_mm512_permutex2var_pd (_mm512_load_pd (table), at, _mm512_load_pd (table + 8))); };
    hi = lookUp (sixteenths.hi);
    lo = lookUp (sixteenths.lo);
}
} // namespace detail
#else
namespace detail
{
constexpr int expBits = expTable::bits;
constexpr std::size_t expSeriesTerms = 4;   // to r^5, below 2^-60 for |r| <= ln 2 / 256

VORL_VECTOR_INLINE void expFraction (UnsignedBits index, Doubles& hi, Doubles& lo) noexcept
{
    powerOfTwoFraction (index, hi, lo);
}
} // namespace detail
#endif

// e^x = 2^m 2^(j/128) e^r with |r| <= ln 2 / 256, so that a short series does and the
// rounding of r hardly counts (with AVX-512, 2^(j/16) from registers and |r| <= ln 2 / 32,
// with a longer series). Below -746 it is 0, above 710 infinity; NaN stays NaN.
VORL_VECTOR_INLINE Doubles exp (Doubles x) noexcept
{
    constexpr auto tableSize = 1 << detail::expBits;
    constexpr double toSteps = tableSize * detail::log2e;
    constexpr double stepHi = detail::ln2Hi / tableSize;   // times n exact for |n| < 2^32
    constexpr double stepLo = detail::ln2Lo / tableSize;
    x = maxOf (splat (-746.0), x);   // x < -746 ? -746 : x
    x = minOf (splat (710.0), x);    // x > 710 ? 710 : x
    const auto shifted = x * toSteps + detail::roundingMagic;
    const auto n = shifted - detail::roundingMagic;   // x / (ln 2 / tableSize), rounded
    const auto r = (x - n * stepHi) - n * stepLo;
    const auto steps = bitCast<UnsignedBits> (shifted) - bitCast<UnsignedBits> (splat (detail::roundingMagic));
    const auto j = steps & static_cast<std::uint64_t> (tableSize - 1);

    Doubles hi, lo;
    detail::expFraction (j, hi, lo);
    const auto p = detail::expm1Series<detail::expSeriesTerms> (r);
    const auto fraction = hi + (lo + hi * p);   // 2^(j/tableSize) e^r, in [1, 2) but for rounding

    // 2^m into the exponent unless the result is near the ends of the range (or NaN).
    constexpr double limit = 1020.0 * tableSize;
    const auto magnitude = bitCast<Doubles> (bitCast<UnsignedBits> (n) & ~bitCast<UnsignedBits> (splat (-0.0)));
    if (anyLane (~(magnitude <= limit)))
    {
        const auto jAsDouble = bitCast<Doubles> (bitCast<UnsignedBits> (splat (detail::roundingMagic)) + j)
                               - detail::roundingMagic;
        return detail::scaleByPowerOfTwo (fraction, (n - jAsDouble) * (1.0 / tableSize));
    }
    return bitCast<Doubles> (bitCast<UnsignedBits> (fraction) + ((steps - j) << (52 - detail::expBits)));
}

namespace detail
{
// log10 x for finite x > 0; `subnormal` marks the lanes below the normal range.
VORL_VECTOR_INLINE Doubles log10Finite (Doubles x, Bits subnormal) noexcept
{
    constexpr double ivln10Hi = 4.34294481878168880939e-01;
    constexpr double ivln10Lo = 2.50829467116452752298e-11;
    constexpr double log10of2Hi = 3.01029995663611771306e-01;
    constexpr double log10of2Lo = 3.69423907715893078616e-13;
    constexpr double lg1 = 6.666666666666735130e-01, lg2 = 3.999999999940941908e-01,
                     lg3 = 2.857142874366239149e-01, lg4 = 2.222219843214978396e-01,
                     lg5 = 1.818357216161805012e-01, lg6 = 1.531383769920937332e-01,
                     lg7 = 1.479819860511658591e-01;

    // Subnormals are scaled into the normal range first.
    auto bits = bitCast<UnsignedBits> (select (subnormal, x * 18014398509481984.0, x));   // 2^54
    const auto scaled = subnormal & 54;

    // x = 2^k m with m in [sqrt(2)/2, sqrt(2)).
    constexpr std::uint64_t mantissaMask = (std::uint64_t { 1 } << 52) - 1;
    constexpr std::uint64_t offset = std::uint64_t { 0x3ff00000 - 0x3fe6a09e } << 32;
    bits += offset;
    // Below 2^12 after a logical shift, so safe as signed.
    const auto k = bitCast<Bits> (bits >> 52) - 1023 - scaled;
    const auto m = bitCast<Doubles> ((bits & mantissaMask) + (std::uint64_t { 0x3fe6a09e } << 32));

    const auto f = m - 1.0;
    const auto hfsq = 0.5 * f * f;
    const auto s = f / (2.0 + f);
    const auto z = s * s;
    const auto w = z * z;
    const auto t1 = w * (lg2 + w * (lg4 + w * lg6));
    const auto t2 = z * (lg1 + w * (lg3 + w * (lg5 + w * lg7)));
    const auto r = t2 + t1;

    // log(m) = hi + lo, hi with its low 32 bits cleared so hi * ivln10Hi is exact.
    constexpr auto highHalf = ~std::uint64_t { 0xffffffff };
    const auto hi = bitCast<Doubles> (bitCast<UnsignedBits> (f - hfsq) & highHalf);
    const auto lo = f - hi - hfsq + s * (hfsq + r);

    const auto dk = bitCast<Doubles> (k + bitCast<Bits> (splat (roundingMagic))) - roundingMagic;
    const auto y = dk * log10of2Hi;
    auto valueHi = hi * ivln10Hi;
    auto valueLo = dk * log10of2Lo + (lo + hi) * ivln10Lo + lo * ivln10Hi;
    const auto sum = y + valueHi;
    valueLo += (y - sum) + valueHi;
    valueHi = sum;
    return valueLo + valueHi;
}
} // namespace detail

// log10 x: -infinity at 0, NaN below 0 and for NaN, infinity at infinity.
VORL_VECTOR_INLINE Doubles log10 (Doubles x) noexcept
{
    constexpr auto smallestNormal = 2.2250738585072014e-308;
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    // Mostly every lane is a normal positive number, and none of the special cases apply.
    const auto normal = (x >= smallestNormal) & (x < infinity);
    if (! anyLane (~normal))
        return detail::log10Finite (x, Bits {});

    auto result = detail::log10Finite (x, x < smallestNormal);
    result = select (x == 0.0, splat (-infinity), result);
    result = select (x < 0.0 || x != x, splat (std::numeric_limits<double>::quiet_NaN()), result);
    return select (x == infinity, splat (infinity), result);
}

namespace detail
{
// e^x - 1 = e + error for x in -40 .. 700, e within about half an ulp and error the part of
// the exact value it leaves: e = 2^n q + (2^n - 1) with q = e^r - 1 after reduction, carried
// with the rounding errors of q, of 2^n - 1 and of the last additions, so that where 2^n q and
// 2^n - 1 nearly cancel nothing is lost.
VORL_VECTOR_INLINE Doubles expm1WithError (Doubles x, Doubles& error) noexcept
{
    const auto n = rounded (x * log2e);
    Doubles reductionError;
    const auto r = reduceExp (x, n, reductionError);

    // q + qError = e^(r + reductionError) - 1: r plus the series' tail, the sum kept exactly.
    const auto tail = r * r * polynomial<12> (seriesTail, r);
    const auto q = r + tail;
    const auto qError = ((r - q) + tail) + reductionError * (q + 1.0);

    // e + error = 2^n (q + qError) + (2^n - 1); 2^n - 1 rounds from n = 54 on.
    const auto scale = powerOfTwo (n);
    const auto scaled = q * scale;
    const auto less = scale - 1.0;
    const auto lessError = (scale - less) - 1.0;
    const auto e = scaled + less;
    const auto eBack = e - scaled;
    error = ((scaled - (e - eBack)) + (less - eBack)) + (qError * scale + lessError);
    return e;
}
} // namespace detail

// e^x - 1 without the loss near 0. Below -40 it rounds to -1 and above 700 to e^x (infinity
// above 709.78); NaN stays NaN.
VORL_VECTOR_INLINE Doubles expm1 (Doubles x) noexcept
{
    const auto clamped = minOf (splat (700.0), maxOf (splat (-40.0), x));
    Doubles error;
    const auto e = detail::expm1WithError (clamped, error);
    auto result = select (x == 0.0, x, e + error);   // -0 stays -0
    if (anyLane (~(clamped == x)))
    {
        result = select (x > 700.0, exp (x), result);
        result = select (x < -40.0, splat (-1.0), result);
        result = select (x != x, x, result);
    }
    return result;
}

// tanh z = e / (e + 2) with e = e^(2|z|) - 1 from expm1WithError, the sign of z restored; the
// quotient, taken through one reciprocal, is then corrected by its exact residual.
VORL_VECTOR_INLINE Doubles tanh (Doubles z) noexcept
{
    const auto signBit = bitCast<Bits> (z) & std::numeric_limits<std::int64_t>::min();
    auto a = bitCast<Doubles> (bitCast<Bits> (z) ^ signBit);
    a = a > 20.0 ? splat (20.0) : a;   // tanh 20 rounds to 1
    Doubles eError;
    const auto e = detail::expm1WithError (a + a, eError);

    // d + dError = e + eError + 2; t = e / d to about an ulp, from one reciprocal.
    const auto d = e + 2.0;
    const auto dBack = d - e;
    const auto dError = ((e - (d - dBack)) + (2.0 - dBack)) + eError;
    const auto reciprocal = 1.0 / d;
    const auto t = e * reciprocal;

    // t d = product + productError exactly: one FMA, or without it Dekker's product.
    const auto product = t * d;
#if VORL_FORM_LANES == 8
    const auto productError = _mm512_fmsub_pd (t, d, product);
#elif VORL_FORM_LANES == 4
    const auto productError = _mm256_fmsub_pd (t, d, product);
#else
    const auto split = [] (Doubles v, Doubles& hi, Doubles& lo)
    {
        const auto v27 = v * 134217729.0;   // 2^27 + 1
        hi = v27 - (v27 - v);
        lo = v - hi;
    };
    Doubles tHi, tLo, dHi, dLo;
    split (t, tHi, tLo);
    split (d, dHi, dLo);
    const auto productError = ((tHi * dHi - product) + tHi * dLo + tLo * dHi) + tLo * dLo;
#endif

    const auto residual = (((e - product) - productError) + eError) - t * dError;
    return bitCast<Doubles> (bitCast<Bits> (t + residual * reciprocal) | signBit);
}
} // namespace vorl::engine::VORL_FORM_NAMESPACE

#undef VORL_VECTOR_INLINE
