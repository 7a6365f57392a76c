/*
 * Drives the connection table through its two decisions: whom to drop when the table is full, and
 * who has run out of time. A connection starts out waiting for its request, and RequestRead moves
 * it to being answered, which changes both its rank as a victim and its time limit. Times are
 * passed in, so nothing sleeps.
 */
#include "host/media_connection_table.h"

#include <gtest/gtest.h>

namespace quarrow::host {
namespace {

using namespace std::chrono_literals;
using Clock = MediaConnectionTable::Clock;

const Clock::time_point kStart{};

TEST(MediaConnectionTable, RoomUntilTheCapThenTheQuietestWaitingConnectionGoes) {
  // The limits are three connections, 10 s to send a request head and 30 s without progress.
  MediaConnectionTable table(MediaConnectionLimits{3, 10s, 30s});
  const auto answered = table.Add(kStart);
  const auto waitingOld = table.Add(kStart + 1s);
  EXPECT_FALSE(table.VictimForNewConnection());
  const auto waitingNew = table.Add(kStart + 2s);
  table.RequestRead(answered, kStart + 3s);

  EXPECT_EQ(table.VictimForNewConnection(), waitingOld) << "waiting for a request beats being answered";
  // Removing one leaves two of three places used, so no victim is needed until the next Add.
  table.Remove(waitingOld);
  EXPECT_FALSE(table.VictimForNewConnection());
  table.Add(kStart + 4s);
  EXPECT_EQ(table.VictimForNewConnection(), waitingNew);

  MediaConnectionTable busy(MediaConnectionLimits{2, 10s, 30s});
  const auto a = busy.Add(kStart);
  const auto b = busy.Add(kStart);
  busy.RequestRead(a, kStart + 1s);
  busy.RequestRead(b, kStart + 1s);
  // Progress at 5 s makes a fresher than b, whose last activity was at 1 s.
  busy.Touch(a, kStart + 5s);
  EXPECT_EQ(busy.VictimForNewConnection(), b) << "among answers, the one stalled longest";
}

TEST(MediaConnectionTable, HeadTimeCountsFromAcceptIdleTimeFromTheLastByteOut) {
  MediaConnectionTable table(MediaConnectionLimits{8, 10s, 30s});
  const auto waiting = table.Add(kStart);
  const auto answering = table.Add(kStart);
  table.RequestRead(answering, kStart + 5s);

  EXPECT_TRUE(table.Expired(kStart + 9s).empty());
  // The limit is inclusive: at exactly 10 s the waiting connection is due.
  EXPECT_EQ(table.Expired(kStart + 10s), std::vector<MediaConnectionTable::Id>{waiting});
  table.Touch(waiting, kStart + 9s);  // bytes out before the head is read do not extend it
  EXPECT_EQ(table.Expired(kStart + 10s), std::vector<MediaConnectionTable::Id>{waiting});

  // Idle time restarts here, so this connection lasts until 30 s + 30 s = 60 s and is not yet due
  // at 59 s.
  table.Touch(answering, kStart + 30s);
  EXPECT_EQ(table.Expired(kStart + 59s), std::vector<MediaConnectionTable::Id>{waiting});
  EXPECT_EQ(table.Expired(kStart + 60s).size(), 2u);
}

}  // namespace
}  // namespace quarrow::host
