// Records read on one thread and taken on another arrive whole and in
// order however the stream is cut, and no failure is taken for an end.
#include "platform/linux/overlapped_records.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quarrow::platform::detail {
namespace {

struct Record {
  uint32_t sequence;
  uint32_t check;
  uint32_t pad;
};

std::string Records(uint32_t count) {
  std::string bytes;
  for (uint32_t i = 0; i < count; ++i) {
    const Record r{i, i * 2654435761u, 7};
    bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  return bytes;
}

// Writes bytes into a stream in pieces of the given sizes, in turn, on a
// thread of its own; fd() is the reading end. A reader that stops early
// ends the writing (no signal: the send is told not to raise one).
class Feeder {
 public:
  Feeder(std::string bytes, std::vector<std::size_t> pieces) {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    read_ = fds[0];
    writer_ = std::thread([bytes = std::move(bytes), pieces = std::move(pieces), w = fds[1]] {
      std::size_t at = 0;
      for (std::size_t i = 0; at < bytes.size(); ++i) {
        const std::size_t n = std::min(pieces[i % pieces.size()], bytes.size() - at);
        if (send(w, bytes.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) break;
        at += n;
      }
      close(w);
    });
  }
  ~Feeder() {
    close(read_);
    writer_.join();
  }
  int fd() const { return read_; }

 private:
  int read_ = -1;
  std::thread writer_;
};

TEST(OverlappedRecords, EveryRecordArrivesWholeAndInOrderHoweverTheStreamIsCut) {
  const std::vector<std::vector<std::size_t>> cuts = {{1}, {7, 5}, {12}, {1000, 13, 1}, {65536}};
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.front());
    Feeder feeder(Records(5000), cut);
    uint32_t next = 0;
    bool inOrder = true;
    const bool ok = ReadRecordsOverlapped(feeder.fd(), sizeof(Record), 100, [&](const void* records, std::size_t n) {
      for (std::size_t i = 0; i < n; ++i) {
        Record r;
        std::memcpy(&r, static_cast<const char*>(records) + i * sizeof r, sizeof r);
        inOrder = inOrder && r.sequence == next && r.check == next * 2654435761u;
        ++next;
      }
    });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(next, 5000u);
  }
}

TEST(OverlappedRecords, AStreamCutInsideARecordOrASinkThatThrowsFails) {
  {
    Feeder feeder(Records(10).substr(0, 10 * sizeof(Record) - 3), {40});
    std::size_t seen = 0;
    EXPECT_FALSE(ReadRecordsOverlapped(feeder.fd(), sizeof(Record), 64,
                                       [&](const void*, std::size_t n) { seen += n; }));
    EXPECT_EQ(seen, 9u) << "the whole records before the cut still arrive";
  }
  {
    Feeder feeder(Records(20000), {4096});
    std::size_t calls = 0;
    EXPECT_FALSE(ReadRecordsOverlapped(feeder.fd(), sizeof(Record), 256, [&](const void*, std::size_t) {
      if (++calls == 3) throw std::runtime_error("out of room");
    }));
    EXPECT_EQ(calls, 3u) << "nothing is handed on after the sink failed";
  }
  {
    Feeder feeder("", {1});
    std::size_t calls = 0;
    EXPECT_TRUE(ReadRecordsOverlapped(feeder.fd(), sizeof(Record), 64, [&](const void*, std::size_t) { ++calls; }));
    EXPECT_EQ(calls, 0u);
  }
}

}  // namespace
}  // namespace quarrow::platform::detail
