#pragma once
// Care for the listings that do not sell, after each round's relistings: a price cut in
// place on schedule down to the seller's floor, and for a stale listing nobody has shown
// interest in, a fresh copy listed as a relisting is, confirmed on the on-sale tab, and
// only then the old listing deleted. Paced like listings and counted in the daily cap;
// the record relist_unsold.csv keeps the dates the book cannot (book/unsold_record.h).
#include "browser/session.h"
#include "relist/round.h"
#include "relist/tab_readings.h"

// Runs the cuts and fresh copies due now on the session, on the tabs of the loop's round
// (read by its purchases, or now when something is due); returns how many were made.
// A record that cannot be read holds both (never relisting): the seller is told once.
int unsold_round(chrome_session& driver, round_watch& watch, tab_readings& tabs);
