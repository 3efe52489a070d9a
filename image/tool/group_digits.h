// Byte counts in messages, with thousands separators: "24,772,608".
#pragma once

#include <cstdint>
#include <string>

std::string group_digits(std::uint64_t value);
