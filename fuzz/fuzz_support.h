// What the fuzz targets share: files held in memory, the layout of a fuzz input, and a failure
// report that shows the bytes involved.
#ifndef KORVELIN_FUZZ_SUPPORT_H
#define KORVELIN_FUZZ_SUPPORT_H

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint8_t
#include <cstdio>   // std::fprintf, stderr
#include <cstdlib>  // std::abort
#include <string>   // std::string, std::to_string

#include <sys/mman.h>  // memfd_create
#include <sys/stat.h>  // fstat
#include <unistd.h>    // write, lseek, pread, close, dup

#include "html.h"
#include "korvelin_platform.h"
#include "test_support.h"

namespace korvelin::fuzz {

// A file in memory that the product's streams read and write like any other (Linux memfd).
inline platform::file_handle memory_file(const std::string& bytes) {
  int fd = ::memfd_create("korvelin-fuzz", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put <= 0) std::abort();
    done += static_cast<std::size_t>(put);
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) std::abort();
  return fd;
}

// Everything a memory file holds, read through a second descriptor of it.
inline std::string file_contents(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) std::abort();
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  if (!bytes.empty() && ::pread(fd, bytes.data(), bytes.size(), 0) != info.st_size) std::abort();
  return bytes;
}

// A fuzz input: a flags byte, a 16-bit read block size less one (low byte first), then the
// file's bytes. Flags: bit 0, the reference reads the text with the lead bytes of code page 936
// (otherwise with none; the page must be the same); bits 1 and 2, the scan: the fastest, portable,
// SSSE3 or AVX2 (each falls back to the portable scan on a processor without it); bit 3, the page's
// rules with one row more, '"' to "&quot;", encoded in pieces of the block size. For the UTF-16
// target, bit 2 is big-endian instead.
struct stream_case {
  unsigned flags = 0;
  bool gbk = false;
  korvelin::scan_impl scan = korvelin::scan_impl::portable;
  bool quoting = false;
  std::size_t block_size = 1;
  std::string raw;
};

inline stream_case parse_stream_case(const std::uint8_t* data, std::size_t size) {
  stream_case c;
  if (size >= 1) c.flags = data[0];
  c.gbk = (c.flags & 1) != 0;
  const korvelin::scan_impl scans[] = {korvelin::fastest_scan(), korvelin::scan_impl::portable,
                                       korvelin::scan_impl::ssse3, korvelin::scan_impl::avx2};
  c.scan = scans[c.flags >> 1 & 3];
  c.quoting = (c.flags & 8) != 0;
  std::size_t at = 1;
  if (size >= at + 2) c.block_size = 1 + (data[at] | static_cast<std::size_t>(data[at + 1]) << 8);
  at += 2;
  if (size > at) c.raw.assign(reinterpret_cast<const char*>(data) + at, size - at);
  return c;
}

inline std::string describe(const stream_case& c) {
  const char* scans[] = {"portable", "SSSE3", "AVX2", "AVX-512"};
  return std::string(c.gbk ? "gbk" : "C") + ", block " + std::to_string(c.block_size) + ", " +
         scans[static_cast<unsigned>(c.scan)] + " scan" + (c.quoting ? ", with quotes" : "");
}

// Bytes in hexadecimal, cut short for a failure report.
inline std::string hex(const std::string& bytes, std::size_t limit = 512) {
  return test_support::hex(bytes, limit);
}

// Reports a broken property and stops, so that libFuzzer keeps the input as a crash.
[[noreturn]] inline void fail(const char* what, const std::string& detail) {
  (void)std::fprintf(stderr, "\nFUZZ CHECK FAILED: %s\n%s\n", what, detail.c_str());
  std::abort();
}

}  // namespace korvelin::fuzz

#endif
