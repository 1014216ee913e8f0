#pragma once
// One relisting round: the bought items of the listing book that have relistings left
// are listed afresh at their relisting price, each success recorded in the relisting
// history and the book.
#include "browser/session.h"

// Runs round shuppin_roop_cnt (counted from 1; round 1 reads the completed tab too) on
// the session; returns the number of fresh listings made.
int mercari_auto_shuppin(chrome_session& driver, int shuppin_roop_cnt);

// The listing interval, waited before every attempt of a round but its first.
void user_sleep_shuppin();
