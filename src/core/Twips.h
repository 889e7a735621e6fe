#pragma once

namespace core {

// Window layouts are designed in twips: 15 twips make one pixel.
constexpr int twips(int value)
{
    return value / 15;
}

} // namespace core
