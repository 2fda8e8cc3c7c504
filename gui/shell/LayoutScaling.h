#pragma once

// A length of the layout from the panel's size: the product in single
// precision, truncated toward zero, as every panel's layout is written
// ((int) (0.145f * w)). One definition, so no panel rounds differently.
inline int scaleAndTruncate (int length, float factor) noexcept
{
    return (int) ((float) length * factor);
}
