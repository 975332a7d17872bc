// Band settings for the core tests, fields in the order the tests think of them.
#pragma once

#include "core/BandSettings.h"

namespace vantor::test
{
inline BandSettings makeBand (int shape, float frequency, float gain = 0, float q = 1, int slope = 0, int route = routeStereo, float pan = 0)
{
    return BandSettings { frequency, gain, q, pan, route, shape, slope };
}
} // namespace vantor::test
