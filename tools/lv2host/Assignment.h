// NAME=VALUE arguments (parameters, control ports) as the command-line programs take them.
#pragma once

#include <string>
#include <utility>

namespace vantor::lv2
{
using Assignment = std::pair<std::string, float>;

// Throws std::invalid_argument naming the offending text.
double parseNumber (const std::string& text, const std::string& what);
Assignment parseAssignment (const std::string& text);
} // namespace vantor::lv2
