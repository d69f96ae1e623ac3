// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/mman.h>
#include <unistd.h>

#include "recorder/address_space.h"

namespace sonavell::recorder {

size_t pageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

static size_t roundUp(size_t bytes) {
  const size_t page = pageSize();
  return (bytes + page - 1) / page * page;
}

Reservation reserve(size_t bytes) {
  const size_t size = roundUp(bytes);
  if (size == 0) return {};
  void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return {};
  // Large pages where the system offers them: a take is written front to
  // back, and one fault per 2 MiB instead of per 4 KiB keeps the capture
  // thread's appends close to the speed of a plain copy.
  madvise(p, size, MADV_HUGEPAGE);
  return {static_cast<uint8_t*>(p), size};
}

bool commit(const Reservation& r, size_t from, size_t to) {
  if (to <= from) return true;
  // Read-write protection on a private mapping charges the memory now, so
  // running out shows here as a refusal rather than later as a fault.
  return mprotect(r.base + from, to - from, PROT_READ | PROT_WRITE) == 0;
}

void discard(const Reservation& r, size_t from, size_t to) {
  if (to > from) madvise(r.base + from, to - from, MADV_DONTNEED);
}

void unreserve(Reservation& r) {
  if (r.base) munmap(r.base, r.size);
  r = {};
}

}  // namespace sonavell::recorder
