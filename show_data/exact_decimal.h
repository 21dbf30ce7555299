#pragma once
// The exact decimal value of a Real6: a binary fraction has a decimal
// expansion that ends, at most some 170 digits long.

#include "real6.h"
#include "text.h"

// "-" when negative, the integer part, and "." with the digits of the
// fraction when there is one (no trailing zeros): 12.5, -0.25, 3600,
// 0.09999999999990905052982270717620849609375. Zero is "0".
Text Real6ExactDecimal(Real6 value);
