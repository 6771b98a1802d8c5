// The tick count that stands in for GetTickCount64, and the timed waits of the thread library
// that run on it: with a count that stood still they would never end, with one that ran slow
// they would last many times their time.
#include "tick_count.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <windows.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST(TickCount, CountsMillisecondsAndNeverGoesBack) {
  const unsigned long long start = windows_runtime::tick_count_64();
  unsigned long long last = start;
  for (int i = 0; i < 1000; ++i) {
    const unsigned long long now = windows_runtime::tick_count_64();
    ASSERT_GE(now, last);
    last = now;
  }
  Sleep(100);
  const unsigned long long slept = windows_runtime::tick_count_64() - start;
  EXPECT_GE(slept, 90u);
  EXPECT_LT(slept, 10000u);  // milliseconds, not a finer unit
}

TEST(TickCount, TimedWaitsOfTheThreadLibraryEndAfterTheirTime) {
  struct {
    std::mutex mutex;
    std::condition_variable never_notified;
    std::timed_mutex held;
  } sync;

  std::unique_lock<std::mutex> lock(sync.mutex);
  auto start = steady_clock::now();
  EXPECT_EQ(sync.never_notified.wait_for(lock, milliseconds(100)), std::cv_status::timeout);
  EXPECT_GE(steady_clock::now() - start, milliseconds(90));
  EXPECT_LT(steady_clock::now() - start, milliseconds(10000));

  // Another thread waits for a mutex that this one holds.
  const std::lock_guard<std::timed_mutex> hold(sync.held);
  bool locked = true;
  start = steady_clock::now();
  std::thread other([&] { locked = sync.held.try_lock_for(milliseconds(100)); });
  other.join();
  EXPECT_FALSE(locked);
  EXPECT_GE(steady_clock::now() - start, milliseconds(90));
  EXPECT_LT(steady_clock::now() - start, milliseconds(10000));
}

}  // namespace
