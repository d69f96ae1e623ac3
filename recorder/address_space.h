// SPDX-FileCopyrightText: 2026-2027 The Sonavell developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Address space reserved up front and committed as a take fills it, so the
// bytes never move and a 4 GiB take costs memory only for what was recorded.
// The operating system's side of the take buffer; one implementation file
// per system.
//
// Threading: as the take buffer's rules say (take_buffer.h): reserve and
// discard on the window thread while no capture writes, commit by the
// take's one writer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sonavell::recorder {

struct Reservation {
  uint8_t* base = nullptr;  // null: nothing reserved
  size_t size = 0;          // bytes of address space, a whole number of pages
};

size_t pageSize();
// Reserves `bytes` (rounded up to pages) without committing memory; an empty
// Reservation when the system refuses.
Reservation reserve(size_t bytes);
// Makes [base + from, base + to) readable and writable; false when the system
// has no memory left for it. Page-aligned bounds inside the reservation.
bool commit(const Reservation& r, size_t from, size_t to);
// Gives the memory of [base + from, base + to) back to the system; the pages
// stay committed and read as zero, and cost memory again once written.
// Page-aligned bounds.
void discard(const Reservation& r, size_t from, size_t to);
void unreserve(Reservation& r);

}  // namespace sonavell::recorder
