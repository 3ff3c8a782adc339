/*
 * Checks through use counts that a store takes one share of a repeated buffer and gives it back.
 */
#include "common/record_store.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordStore, HoldsEachBufferOnceUntilEmptied) {
  SharedBuffer a(new uint8_t[16]), b(new uint8_t[16]);
  RecordStore store;
  for (const SharedBuffer* buffer : {&a, &a, &b, &b, &b}) ASSERT_TRUE(hold_buffer(&store, *buffer));
  EXPECT_EQ(store.buffers.size(), 2u);
  // One count is the test's own, the other the store's.
  EXPECT_EQ(a.use_count(), 2);
  empty_records(&store);
  EXPECT_EQ(a.use_count(), 1) << "an emptied store lets the input reuse its buffers";
  EXPECT_EQ(b.use_count(), 1);
}

}  // namespace
