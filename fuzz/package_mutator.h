// Mutation of ZIP archives part by part, for the harnesses whose input is a
// package or a workbook.
//
// libFuzzer's own mutations of a whole archive almost never get past the
// CRC-32 of the entry they touch, so the model behind the archive would
// never see them. A harness that declares OFD_FUZZ_PACKAGE_MUTATOR()
// instead has each mutation unpack the archive, change one part (its
// bytes by libFuzzer's mutator, or the part removed, or another part's
// bytes put in its place) and write the archive again, with correct
// CRCs; crossing two inputs puts a part of the second into the first. An
// input that is not an archive the reader takes, and one mutation in
// sixteen, gets libFuzzer's mutation of its raw bytes, so the container's
// own checks stay covered.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ofd::fuzz {

// libFuzzer's byte mutator: mutates data[0, size) in place into at most
// max_size bytes, returning the new size.
using ByteMutator = std::size_t (*)(std::uint8_t* data, std::size_t size, std::size_t max_size);

std::size_t mutate_package(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned seed,
                           ByteMutator mutate);

// A part of `second` (chosen by `seed`) put into `first`, written to `out`
// (at most max_out bytes); 0 when either is not an archive or the result
// does not fit.
std::size_t cross_packages(const std::uint8_t* first, std::size_t first_size, const std::uint8_t* second,
                           std::size_t second_size, std::uint8_t* out, std::size_t max_out, unsigned seed);

}  // namespace ofd::fuzz

#ifdef OFD_FUZZ_LIBFUZZER
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);
#define OFD_FUZZ_PACKAGE_MUTATOR()                                                                 \
  extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,             \
                                                 std::size_t max_size, unsigned seed) {            \
    return ::ofd::fuzz::mutate_package(data, size, max_size, seed, LLVMFuzzerMutate);              \
  }                                                                                                \
  extern "C" std::size_t LLVMFuzzerCustomCrossOver(const std::uint8_t* data1, std::size_t size1,   \
                                                   const std::uint8_t* data2, std::size_t size2,   \
                                                   std::uint8_t* out, std::size_t max_out_size,    \
                                                   unsigned seed) {                                \
    return ::ofd::fuzz::cross_packages(data1, size1, data2, size2, out, max_out_size, seed);       \
  }                                                                                                \
  static_assert(true)
#else
// The replay program runs saved inputs only: nothing to mutate.
#define OFD_FUZZ_PACKAGE_MUTATOR() static_assert(true)
#endif
