#include "core/SpectrumKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// GCC on x86-64 Linux compiles the hot loops three times, once more for AVX2 with FMA and
// once for AVX-512, and picks by the CPU at run time; everywhere else the portable build
// runs. The bodies are forced inline into each build so that every loop is compiled, and
// vectorised, for its target.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__)
    #define VANTOR_HAS_AVX2_PATH 1
    #define VANTOR_AVX2_TARGET __attribute__ ((target ("avx2,fma")))
    #define VANTOR_AVX512_TARGET __attribute__ ((target ("avx512f,avx512vl,avx2,fma")))
#else
    #define VANTOR_HAS_AVX2_PATH 0
#endif
#define VANTOR_ALWAYS_INLINE inline __attribute__ ((always_inline))

// The vectors below only pass between functions that are always inlined, so the
// warning that their calling convention differs with and without AVX never applies.
#if defined(__GNUC__)
    #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace vantor
{
namespace
{
constexpr int size = FrameTransform::size;
// The passes before the last: each splits its blocks into `radix` parts of `part` points.
struct Pass
{
    int radix, part;
};

// The passes of a build, and where their twiddles start. Radix 8 where there are registers
// enough for eight complex vectors and their products (AVX-512 has 32); with 16 registers
// it spills, and radix 4 is faster.
struct PassPlan
{
    int count;
    Pass passes[4];
    int twiddleStart;
};

// How many twiddles the passes of a plan before `pass` take.
constexpr int twiddlesBefore (const PassPlan& plan, int pass)
{
    int count = 0;
    for (int p = 0; p < pass; ++p)
        count += 2 * (plan.passes[p].radix - 1) * plan.passes[p].part;
    return count;
}

constexpr int twiddleCount (const PassPlan& plan) { return twiddlesBefore (plan, plan.count); }
constexpr int twiddleOffset (const PassPlan& plan, int pass) { return plan.twiddleStart + twiddlesBefore (plan, pass); }

constexpr PassPlan radix4Plan { 4, { { 4, 512 }, { 4, 128 }, { 4, 32 }, { 4, 8 } }, 0 };
constexpr PassPlan radix8Plan { 3, { { 8, 256 }, { 8, 32 }, { 4, 8 } }, twiddleCount (radix4Plan) };
constexpr const PassPlan* passPlans[] { &radix4Plan, &radix8Plan };
constexpr int groups = size / 8;

// The vectors are as wide as the build's registers: 4 lanes portably (SSE, NEON), 8 with
// AVX2, 16 with AVX-512. Every kernel is a template on the lane count.
template <int lanes>
struct VectorTypes;

template <>
struct VectorTypes<4>
{
    using Floats = float __attribute__ ((vector_size (16)));
    using Ints = std::int32_t __attribute__ ((vector_size (16)));
};

template <>
struct VectorTypes<8>
{
    using Floats = float __attribute__ ((vector_size (32)));
    using Ints = std::int32_t __attribute__ ((vector_size (32)));
};

template <>
struct VectorTypes<16>
{
    using Floats = float __attribute__ ((vector_size (64)));
    using Ints = std::int32_t __attribute__ ((vector_size (64)));
};

template <int lanes>
using Floats = typename VectorTypes<lanes>::Floats;
template <int lanes>
using Ints = typename VectorTypes<lanes>::Ints;

template <int lanes>
VANTOR_ALWAYS_INLINE Floats<lanes> load (const float* p)
{
    Floats<lanes> v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

template <typename Vector, typename Value>
VANTOR_ALWAYS_INLINE void store (Value* p, Vector v)
{
    static_assert (sizeof (v[0]) == sizeof (Value));
    std::memcpy (p, &v, sizeof v);
}

template <int lanes>
VANTOR_ALWAYS_INLINE Floats<lanes> splat (float x)
{
    return Floats<lanes> {} + x;
}

VANTOR_ALWAYS_INLINE Floats<4> reversed (Floats<4> v) { return __builtin_shufflevector (v, v, 3, 2, 1, 0); }
VANTOR_ALWAYS_INLINE Floats<8> reversed (Floats<8> v) { return __builtin_shufflevector (v, v, 7, 6, 5, 4, 3, 2, 1, 0); }
VANTOR_ALWAYS_INLINE Floats<16> reversed (Floats<16> v) { return __builtin_shufflevector (v, v, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0); }

template <typename Vector>
VANTOR_ALWAYS_INLINE Vector min (Vector a, Vector b)
{
    return a < b ? a : b;
}

template <typename Vector>
VANTOR_ALWAYS_INLINE Vector max (Vector a, Vector b)
{
    return a > b ? a : b;
}

// Rows become columns: lane i of rows[l] goes to lane l of rows[i].
VANTOR_ALWAYS_INLINE void transpose (Floats<4> (&rows)[4])
{
    const Floats<4> low01 = __builtin_shufflevector (rows[0], rows[1], 0, 4, 1, 5), high01 = __builtin_shufflevector (rows[0], rows[1], 2, 6, 3, 7);
    const Floats<4> low23 = __builtin_shufflevector (rows[2], rows[3], 0, 4, 1, 5), high23 = __builtin_shufflevector (rows[2], rows[3], 2, 6, 3, 7);
    rows[0] = __builtin_shufflevector (low01, low23, 0, 1, 4, 5);
    rows[1] = __builtin_shufflevector (low01, low23, 2, 3, 6, 7);
    rows[2] = __builtin_shufflevector (high01, high23, 0, 1, 4, 5);
    rows[3] = __builtin_shufflevector (high01, high23, 2, 3, 6, 7);
}

VANTOR_ALWAYS_INLINE void transpose (Floats<8> (&rows)[8])
{
    Floats<8> pairs[8], quads[8];
    for (int r = 0; r < 8; r += 2)
    {
        pairs[r] = __builtin_shufflevector (rows[r], rows[r + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        pairs[r + 1] = __builtin_shufflevector (rows[r], rows[r + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int r = 0; r < 8; r += 4)
        for (int h = 0; h < 2; ++h)
        {
            quads[r + 2 * h] = __builtin_shufflevector (pairs[r + h], pairs[r + h + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            quads[r + 2 * h + 1] = __builtin_shufflevector (pairs[r + h], pairs[r + h + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
    for (int i = 0; i < 4; ++i)
    {
        rows[i] = __builtin_shufflevector (quads[i], quads[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        rows[i + 4] = __builtin_shufflevector (quads[i], quads[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// `lanes` complex values.
template <int lanes>
struct Complex
{
    Floats<lanes> re, im;
};

template <int lanes>
VANTOR_ALWAYS_INLINE Complex<lanes> operator+ (Complex<lanes> a, Complex<lanes> b)
{
    return { a.re + b.re, a.im + b.im };
}

template <int lanes>
VANTOR_ALWAYS_INLINE Complex<lanes> operator- (Complex<lanes> a, Complex<lanes> b)
{
    return { a.re - b.re, a.im - b.im };
}

template <int lanes>
VANTOR_ALWAYS_INLINE Complex<lanes> operator* (Complex<lanes> a, Complex<lanes> b)
{
    return { a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re };
}

template <int lanes>
VANTOR_ALWAYS_INLINE Complex<lanes> timesMinusI (Complex<lanes> a)
{
    return { a.im, -a.re };
}

template <int lanes>
VANTOR_ALWAYS_INLINE Complex<lanes> load (const float* re, const float* im, int at)
{
    return { load<lanes> (re + at), load<lanes> (im + at) };
}

template <int lanes>
VANTOR_ALWAYS_INLINE void store (float* re, float* im, int at, Complex<lanes> v)
{
    store (re + at, v.re);
    store (im + at, v.im);
}

// The twiddles of one pass of radix r and part length L: W^pk for 0 < p < r and k < L,
// W = e^(-2πi / rL), as 2(r - 1) rows of L: re1, im1, re2, im2, ...
struct PassTwiddles
{
    const float* rows;
    int part;

    template <int lanes>
    VANTOR_ALWAYS_INLINE Complex<lanes> power (int p, int k) const
    {
        return load<lanes> (rows + 2 * (p - 1) * part, rows + (2 * p - 1) * part, k);
    }
};

struct TransformData
{
    const float* window;
    const float* twiddles;
    const std::int32_t* groupStart;
    const float* left;
    const float* right;
    float* workRe;
    float* workIm;
    float* outRe;
    float* outIm;
};

// The 8-point transform of a by three radix-2 decimation-in-frequency stages: e[j] is bin rev3(j).
template <int lanes>
VANTOR_ALWAYS_INLINE void transform8 (const Complex<lanes> (&a)[8], Complex<lanes> (&e)[8])
{
    const Floats<lanes> c = splat<lanes> (0.70710678118654752f);
    // Span 4, twiddles e^(-2πi·j/8): 1, c(1 - i), -i, -c(1 + i).
    const Complex<lanes> u5 = a[1] - a[5], u7 = a[3] - a[7];
    const Complex<lanes> b[8] { a[0] + a[4], a[1] + a[5], a[2] + a[6], a[3] + a[7], a[0] - a[4], { c * (u5.re + u5.im), c * (u5.im - u5.re) },
                         timesMinusI (a[2] - a[6]), { c * (u7.im - u7.re), -c * (u7.re + u7.im) } };
    // Span 2, twiddles 1 and -i; then span 1.
    for (int half = 0; half < 8; half += 4)
    {
        const Complex<lanes> c0 = b[half] + b[half + 2], c1 = b[half + 1] + b[half + 3];
        const Complex<lanes> c2 = b[half] - b[half + 2], c3 = timesMinusI (b[half + 1] - b[half + 3]);
        e[half] = c0 + c1, e[half + 1] = c0 - c1, e[half + 2] = c2 + c3, e[half + 3] = c2 - c3;
    }
}

constexpr int binOfPoint8[] { 0, 4, 2, 6, 1, 5, 3, 7 }; // rev3(j)

// One decimation-in-frequency butterfly of radix 4 or 8 on the points at + j·part: the same
// outputs, in the same places, as two or three radix-2 stages, in one pass over memory and
// with the twiddle products only on the way out (point j takes W^(k·revbits(j))).
template <int lanes, int radix>
VANTOR_ALWAYS_INLINE void butterfly (const Complex<lanes> (&a)[radix], const PassTwiddles& w, int k, float* re, float* im, int at)
{
    const int part = w.part;
    if constexpr (radix == 4)
    {
        const Complex<lanes> t0 = a[0] + a[2], t1 = a[0] - a[2], t2 = a[1] + a[3], t3 = timesMinusI (a[1] - a[3]);
        store (re, im, at, t0 + t2);
        store (re, im, at + part, (t0 - t2) * w.power<lanes> (2, k));
        store (re, im, at + 2 * part, (t1 + t3) * w.power<lanes> (1, k));
        store (re, im, at + 3 * part, (t1 - t3) * w.power<lanes> (3, k));
    }
    else
    {
        static_assert (radix == 8);
        Complex<lanes> e[8];
        transform8 (a, e);
        store (re, im, at, e[0]);
        for (int j = 1; j < 8; ++j)
            store (re, im, at + j * part, e[j] * w.power<lanes> (binOfPoint8[j], k));
    }
}

// The first pass windows the samples on the way in.
template <int lanes, const PassPlan& plan>
VANTOR_ALWAYS_INLINE void firstPass (const TransformData& d)
{
    constexpr Pass pass = plan.passes[0];
    const PassTwiddles w { d.twiddles + twiddleOffset (plan, 0), pass.part };
    for (int k = 0; k < pass.part; k += lanes)
    {
        Complex<lanes> a[pass.radix];
        for (int j = 0; j < pass.radix; ++j)
        {
            const int n = k + j * pass.part;
            const Floats<lanes> gain = load<lanes> (d.window + n);
            a[j] = { gain * load<lanes> (d.left + n), gain * load<lanes> (d.right + n) };
        }
        butterfly<lanes, pass.radix> (a, w, k, d.workRe, d.workIm, k);
    }
}

template <int lanes, const PassPlan& plan, int index>
VANTOR_ALWAYS_INLINE void middlePass (const TransformData& d)
{
    constexpr Pass pass = plan.passes[index];
    const PassTwiddles w { d.twiddles + twiddleOffset (plan, index), pass.part };
    float* re = d.workRe;
    float* im = d.workIm;
    for (int start = 0; start < size; start += pass.radix * pass.part)
        for (int k = 0; k < pass.part; k += lanes)
        {
            const int i = start + k;
            Complex<lanes> a[pass.radix];
            for (int j = 0; j < pass.radix; ++j)
                a[j] = load<lanes> (re, im, i + j * pass.part);
            butterfly<lanes, pass.radix> (a, w, k, re, im, i);
        }
}

// The last three radix-2 stages as one 8-point transform per group of 8. A full
// decimation-in-frequency transform leaves bin rev11(p) at place p; group g's point j is
// bin rev3(j)·256 + rev8(g). A vector's worth of groups is transposed so that each lane
// runs one of them, and taking the groups in the order of rev8(g) writes the bins in order.
template <int lanes>
VANTOR_ALWAYS_INLINE void lastPass (const TransformData& d)
{
    for (int m = 0; m < groups; m += lanes)
    {
        Complex<lanes> a[8];
        for (int block = 0; block < 8; block += lanes)
        {
            Floats<lanes> re[lanes], im[lanes];
            for (int l = 0; l < lanes; ++l)
            {
                re[l] = load<lanes> (d.workRe + d.groupStart[m + l] + block);
                im[l] = load<lanes> (d.workIm + d.groupStart[m + l] + block);
            }
            transpose (re);
            transpose (im);
            for (int i = 0; i < lanes; ++i)
                a[block + i] = { re[i], im[i] };
        }
        Complex<lanes> e[8];
        transform8 (a, e);
        for (int j = 0; j < 8; ++j)
            store (d.outRe, d.outIm, binOfPoint8[j] * groups + m, e[j]);
    }
}

// A pass runs as wide as its part length allows, and the last pass at most 8 lanes wide.
template <int lanes, const PassPlan& plan, int index>
VANTOR_ALWAYS_INLINE void middlePasses (const TransformData& d)
{
    if constexpr (index < plan.count)
    {
        constexpr int part = plan.passes[index].part;
        middlePass<(lanes < part ? lanes : part), plan, index> (d);
        middlePasses<lanes, plan, index + 1> (d);
    }
}

template <int lanes>
VANTOR_ALWAYS_INLINE void transformBody (const TransformData& d)
{
    constexpr const PassPlan& plan = lanes == 16 ? radix8Plan : radix4Plan;
    firstPass<lanes, plan> (d);
    middlePasses<lanes, plan, 1> (d);
    lastPass<(lanes < 8 ? lanes : 8)> (d);
}

constexpr float energyScale = 1.0f / 524288.0f; // a full-scale centred sine on a bin gives 1
constexpr float silentBinEnergy = 1.0e-12f;
constexpr int positions = 33;
constexpr float centre = (float) (positions / 2);

struct ShareData
{
    const float* re;
    const float* im;
    int firstBin, endBin;
    const std::int32_t* rowStart;
    BinShares* shares;
};

// Every bin splits into the left and right channels' parts (from itself and its mirror);
// their balance is the position, their correlation how much sits there rather than at the
// extremes. A vector of bins at a time, from the multiple of `lanes` at or below the first.
// The channels' parts are worked out twice their size (without the halving), so their energies
// are four times theirs: the ratios are the same, and the floor and the scale allow for it.
template <int lanes>
VANTOR_ALWAYS_INLINE void shareBinsBody (const ShareData& d)
{
    using Vector = Floats<lanes>;
    const Vector half = splat<lanes> (0.5f), zero {}, one = splat<lanes> (1.0f);
    const float* const re = d.re;
    const float* const im = d.im;
    const int endBin = d.endBin;
    BinShares& out = *d.shares;
    for (int k = d.firstBin - d.firstBin % lanes; k < endBin; k += lanes)
    {
        const Complex<lanes> x = load<lanes> (re, im, k);
        const Complex<lanes> mirror { reversed (load<lanes> (re + size - k - (lanes - 1))), reversed (load<lanes> (im + size - k - (lanes - 1))) };
        const Complex<lanes> l { x.re + mirror.re, x.im - mirror.im };
        const Complex<lanes> r { x.im + mirror.im, mirror.re - x.re };
        const Vector energyLeft = l.re * l.re + l.im * l.im;
        const Vector energyRight = r.re * r.re + r.im * r.im;
        const Vector energy = energyLeft + energyRight;
        // Not above the floor, or NaN, or infinite (inf - inf is NaN): the bin counts as silent.
        const Ints<lanes> used = (energy > 4.0f * silentBinEnergy) & (energy - energy == zero);
        const Vector safeEnergy = used ? energy : one;

        const Vector inverse = one / safeEnergy;
        // A skipped bin sits at 0 so that its zero weight spreads as zeros, not as NaN.
        const Vector position = used ? centre + centre * (energyRight - energyLeft) * inverse : zero;
        const Vector weighted = used ? energy * (0.25f * energyScale) : zero;
        const Vector cross = l.re * r.re + l.im * r.im;
        const Vector spread = min (max ((safeEnergy - 2.0f * cross) * half * inverse, zero), one);

        const Vector truncated = __builtin_convertvector (__builtin_convertvector (position, Ints<lanes>), Vector);
        const Vector column = min (max (truncated, zero), splat<lanes> ((float) (positions - 2)));
        const Vector fraction = position - column;
        const Vector correlated = (one - spread) * weighted;
        // weighted / energy is the scale itself. The clamp takes NaN to 0, so this is finite.
        const Vector decorrelated = spread * (0.25f * energyScale);
        Ints<lanes> rowStart;
        std::memcpy (&rowStart, d.rowStart + k, sizeof rowStart);
        store (out.cell.data() + k, rowStart + __builtin_convertvector (column, Ints<lanes>));
        store (out.lower.data() + k, (one - fraction) * correlated);
        store (out.upper.data() + k, fraction * correlated);
        store (out.left.data() + k, (used ? energyLeft : zero) * decorrelated);
        store (out.right.data() + k, (used ? energyRight : zero) * decorrelated);
    }
}

// A kernel built once portably, four lanes wide, and where the build has them once for AVX2
// with FMA, eight lanes wide, and once for AVX-512, sixteen lanes wide.
template <typename Data, template <int> class Kernel>
struct Builds
{
    static void portable (const Data& d) { Kernel<4>::run (d); }
#if VANTOR_HAS_AVX2_PATH
    VANTOR_AVX2_TARGET static void avx2 (const Data& d) { Kernel<8>::run (d); }
    VANTOR_AVX512_TARGET static void avx512 (const Data& d) { Kernel<16>::run (d); }
#endif

    static void run (VectorPath path, const Data& d)
    {
#if VANTOR_HAS_AVX2_PATH
        if (path == VectorPath::avx2)
            return avx2 (d);
        if (path == VectorPath::avx512)
            return avx512 (d);
#endif
        (void) path;
        portable (d);
    }
};

template <int lanes>
struct TransformKernel
{
    VANTOR_ALWAYS_INLINE static void run (const TransformData& d) { transformBody<lanes> (d); }
};

// At most 8 lanes: GCC works the comparisons of 16-lane vectors out one lane at a time.
template <int lanes>
struct ShareKernel
{
    VANTOR_ALWAYS_INLINE static void run (const ShareData& d) { shareBinsBody<(lanes < 8 ? lanes : 8)> (d); }
};

int reverseBits (int i, int bits) noexcept
{
    int reversed = 0;
    for (int b = 0; b < bits; ++b)
        reversed |= ((i >> b) & 1) << (bits - 1 - b);
    return reversed;
}
} // namespace

bool canRun (VectorPath path) noexcept
{
    if (path == VectorPath::portable)
        return true;
#if VANTOR_HAS_AVX2_PATH
    __builtin_cpu_init(); // in case this runs in a static constructor, before libgcc's own
    const bool avx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    if (path == VectorPath::avx2)
        return avx2;
    return avx2 && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl");
#else
    return false;
#endif
}

VectorPath fastestVectorPath() noexcept
{
    for (VectorPath path : { VectorPath::avx512, VectorPath::avx2 })
        if (canRun (path))
            return path;
    return VectorPath::portable;
}

FrameTransform::FrameTransform() noexcept
{
    for (int i = 0; i < size; ++i)
    {
        const float theta = (float) i * 6.2831855f / (float) size;
        window[(std::size_t) i] = 0.5f - 0.5f * std::cos (theta);
    }
    static_assert (twiddleCount (radix4Plan) + twiddleCount (radix8Plan) == std::tuple_size_v<decltype (twiddles)>);
    for (const PassPlan* plan : passPlans)
        for (int pass = 0; pass < plan->count; ++pass)
        {
            const auto [radix, part] = plan->passes[pass];
            float* rows = twiddles.data() + twiddleOffset (*plan, pass);
            for (int p = 1; p < radix; ++p)
                for (int k = 0; k < part; ++k)
                {
                    const double angle = -2.0 * M_PI * p * k / (radix * part);
                    rows[2 * (p - 1) * part + k] = (float) std::cos (angle);
                    rows[(2 * p - 1) * part + k] = (float) std::sin (angle);
                }
        }
    for (int m = 0; m < groups; ++m)
        groupStart[(std::size_t) m] = 8 * reverseBits (m, 8);
}

void FrameTransform::run (const float* left, const float* right, Spectrum& out, VectorPath path) noexcept
{
    const TransformData d { window.data(), twiddles.data(), groupStart.data(), left, right, workRe.data(), workIm.data(), out.re.data(), out.im.data() };
    Builds<TransformData, TransformKernel>::run (path, d);
}

void shareBins (const FrameTransform::Spectrum& spectrum, int firstBin, int endBin, const std::int32_t* rowStart, BinShares& shares, VectorPath path) noexcept
{
    Builds<ShareData, ShareKernel>::run (path, { spectrum.re.data(), spectrum.im.data(), firstBin, endBin, rowStart, &shares });
}
} // namespace vantor
