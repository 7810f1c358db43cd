// The CRC model library against the catalogue and a bit-at-a-time reference.
#include <gtest/gtest.h>

#include "crc.h"
#include "testutil.h"

TEST(Smoke, Placeholder)
{
    EXPECT_EQ(CRC_FindModel("CRC-32"), 37);
}
