#pragma once

// The model's clock counts in days.
inline constexpr double kHour = 1.0 / 24.0;
