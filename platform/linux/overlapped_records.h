// Reading a stream of fixed-size records while handing them on: one
// thread reads (for a BPF iterator that is the kernel's pass) while the
// calling thread takes the records already read.
#pragma once

#include <cstddef>
#include <functional>

namespace quarrow::platform::detail {

// Called with whole records only, in stream order.
using RecordBatchSink = std::function<void(const void* records, std::size_t count)>;

// Reads fd to its end on a reading thread in pieces of about pieceBytes
// (a few pieces in flight) and calls sink on the calling thread for each
// piece's whole records; a record cut across two reads is joined first.
// false when a read fails, the stream ends inside a record or sink throws;
// the reading thread has stopped either way. Without a thread to read on,
// reads and hands on by turns on the calling thread.
bool ReadRecordsOverlapped(int fd, std::size_t recordSize, std::size_t pieceBytes, const RecordBatchSink& sink);

}  // namespace quarrow::platform::detail
