#include "display/key_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display.h"

namespace wj {
namespace {

// What a program that reads `reads` bytes after each key poll finds, pass by pass, from one feed.
std::vector<std::string> play(KeyFeed& feed, const std::vector<int>& reads) {
  std::vector<std::string> seen;
  for (long pass = 1; pass <= static_cast<long>(reads.size()); ++pass) {
    feed.feed(pass);
    std::string bytes;
    for (int n = 0; n < reads[static_cast<std::size_t>(pass - 1)] && keys_waiting(); ++n) {
      bytes.push_back(static_cast<char>(read_key()));
    }
    seen.push_back(bytes);
  }
  return seen;
}

class KeyFeedTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_display(); }
  void TearDown() override { reset_display(); }
};

TEST_F(KeyFeedTest, ScriptedBytesJoinAtTheirPassInOrder) {
  struct Case {
    std::vector<ScriptedKey> script;
    std::vector<int> reads;
    std::vector<std::string> seen;
  };
  const std::vector<Case> cases = {
      {{{1, 'a'}, {1, 'b'}, {3, 'c'}}, {9, 9, 9}, {"ab", "", "c"}},
      {{{2, 'a'}}, {9, 9}, {"", "a"}},
      // A program that reads one byte a pass: the bytes stay in the queue and come one by one.
      {{{1, 'a'}, {1, 'b'}, {1, 'c'}}, {1, 1, 1, 1}, {"a", "b", "c", ""}},
      // Passes skipped between key polls: what is due by then joins.
      {{{1, 'a'}, {2, 'b'}}, {0, 9}, {"", "ab"}},
  };
  for (const Case& c : cases) {
    reset_display();
    KeyFeed feed(c.script);
    EXPECT_EQ(play(feed, c.reads), c.seen);
  }
}

TEST_F(KeyFeedTest, BytesBeyondTheQueuesRoomWaitAndNoneIsLost) {
  std::vector<ScriptedKey> script;
  for (int i = 0; i < KeyQueue::capacity + 6; ++i) script.push_back({1, static_cast<std::uint8_t>(i)});
  script.push_back({2, 0xFF});
  KeyFeed feed(script);
  feed.feed(1);
  EXPECT_EQ(feed.entered().size(), std::size_t{KeyQueue::capacity});
  EXPECT_TRUE(feed.waiting());
  EXPECT_EQ(free_key_slots(), 0);
  std::vector<int> read;
  while (keys_waiting()) read.push_back(read_key());
  feed.feed(2);  // the six left over come first, then the byte due at pass 2
  EXPECT_EQ(feed.entered().size(), 7u);
  EXPECT_FALSE(feed.waiting());
  while (keys_waiting()) read.push_back(read_key());
  ASSERT_EQ(read.size(), script.size());
  for (std::size_t i = 0; i < script.size(); ++i) EXPECT_EQ(read[i], script[i].byte) << i;
}

TEST_F(KeyFeedTest, TypedBytesJoinAtOnceAndWaitBehindThoseBefore) {
  KeyFeed feed({{1, 's'}});
  for (int i = 0; i < KeyQueue::capacity; ++i) push_key('q');
  feed.type('t');
  feed.feed(1);  // the queue is full: nothing enters
  EXPECT_TRUE(feed.entered().empty());
  read_key();
  read_key();
  feed.feed(2);
  EXPECT_EQ(std::string(feed.entered().begin(), feed.entered().end()), "ts");
}

TEST_F(KeyFeedTest, ClearDropsTheLineAndTheScriptNotYetDue) {
  KeyFeed feed({{1, 'a'}, {5, 'b'}});
  for (int i = 0; i < KeyQueue::capacity; ++i) push_key('q');
  feed.feed(1);
  feed.clear();
  clear_keys();
  feed.feed(9);
  EXPECT_TRUE(feed.entered().empty());
  EXPECT_FALSE(keys_waiting());
}

}  // namespace
}  // namespace wj
