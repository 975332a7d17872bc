/*
 * Parses command-line numbers strictly and splits NAME=VALUE at the first '='.
 */
#include "Assignment.h"

#include <stdexcept>

namespace vantor::lv2
{
double parseNumber (const std::string& text, const std::string& what)
{
    try
    {
        size_t used = 0;
        // std::stod throws invalid_argument or out_of_range, both logic_errors. Text with a
        // trailing part such as "1.5x" leaves `used` short.
        const auto value = std::stod (text, &used);
        if (used == text.size())
            return value;
    }
    catch (const std::logic_error&)
    {
    }
    throw std::invalid_argument ("invalid " + what + " \"" + text + "\"");
}

Assignment parseAssignment (const std::string& text)
{
    const auto equals = text.find ('=');
    // "a=b=1" gives the name "a" and fails on the value "b=1". "=1" fails here.
    if (equals == std::string::npos || equals == 0)
        throw std::invalid_argument ("expected NAME=VALUE, got \"" + text + "\"");
    return { text.substr (0, equals), (float) parseNumber (text.substr (equals + 1), "value") };
}
} // namespace vantor::lv2
