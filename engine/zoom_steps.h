// The zoom steps of the settings menu and the engine zoom level each one stands for.
#pragma once

#include <cmath>

// Percent for each ZoomIndex, 0 to 15.
inline constexpr int kZoomPercents[16] = {
    25, 33, 50, 67, 75, 90, // below 100 %
    100, // index 6, the start and reset value
    110, 125, 150, 175, 200, 250, 300, 400, 500, // above 100 %
};
inline constexpr int kDefaultZoomIndex = 6;
inline constexpr int kMaxZoomIndex = 15;

// The engine's zoom level: the logarithm of p/100 to the base 1.2, so 100 % is level 0.
inline double ZoomLevelForPercent(int percent)
{
    return std::log(percent / 100.0) / std::log(1.2);
}

// One move along the steps: the menu's three zoom commands, the zoom keys and Ctrl+wheel.
enum class ZoomMove { In, Out, Reset };

// The step after the move; the ends of the table hold (500 % stays, 25 % stays).
constexpr int ZoomIndexAfter(int index, ZoomMove move)
{
    switch (move) {
    case ZoomMove::In: return index < kMaxZoomIndex ? index + 1 : kMaxZoomIndex;
    case ZoomMove::Out: return index > 0 ? index - 1 : 0;
    case ZoomMove::Reset: return kDefaultZoomIndex;
    }
    return index;
}
