// The test programs' sources also all read GoogleTest.
#include "cmake/pch/Product.hxx"

#include <gtest/gtest.h>
