#include "common/record_store.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Stores records of every size up to a few long ones and checks each is
// still whole once all are in.
void fill_and_check(RecordStore* store, int count, int seed) {
  std::vector<std::vector<uint8_t>> originals;
  std::vector<const uint8_t*> places;
  for (int i = 0; i < count; ++i) {
    size_t n = i % 1000 == 999 ? kSharedRecordLimit + 1 + i : 1 + (i * 37) % 1500;
    if (i == 500) n = kSharedRecordLimit;  // the longest shared one
    std::vector<uint8_t> record(n);
    for (size_t k = 0; k < n; ++k) record[k] = static_cast<uint8_t>(seed + i + k);
    const uint8_t* place = store_record(store, record.data(), n);
    ASSERT_NE(place, nullptr);
    originals.push_back(std::move(record));
    places.push_back(place);
  }
  for (size_t i = 0; i < originals.size(); ++i) {
    ASSERT_EQ(std::vector<uint8_t>(places[i], places[i] + originals[i].size()), originals[i])
        << "record " << i;
  }
}

TEST(RecordStore, RecordsStayPutAndWholeAsTheStoreGrows) {
  RecordStore store;
  fill_and_check(&store, 12000, 0);  // about 9 MB: 64 KiB to 4 MiB, then 4 MiB
  EXPECT_EQ(store.pieces.size(), 8u);
  EXPECT_EQ(store.long_records.size(), 12u);
  release_records(&store);
  EXPECT_TRUE(store.pieces.empty());
  EXPECT_TRUE(store.long_records.empty());
}

TEST(RecordStore, EmptyingKeepsTheSharedPiecesForTheNextBlock) {
  RecordStore store;
  fill_and_check(&store, 12000, 1);
  empty_records(&store);
  EXPECT_EQ(store.pieces.size(), 8u);
  EXPECT_TRUE(store.long_records.empty());
  fill_and_check(&store, 3000, 2);  // fits in what is kept
  EXPECT_EQ(store.pieces.size(), 8u);
  empty_records(&store);
  fill_and_check(&store, 20000, 3);  // needs more
  EXPECT_GT(store.pieces.size(), 8u);
}

}  // namespace
