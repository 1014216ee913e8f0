#pragma once
// The listing book builder: rows for the seller's items on sale that the book does not
// hold yet, each new one marked with the row it was relisted from; then the data folder
// opens for the seller to edit the book.
#include <string>
#include <vector>

#include "relist/relist_rules.h"

// The body of the "crecsv" job: the links on the on-sale tab, then mercari_list_create.
void crecsv_job();

// Builds or extends the book from the item page links purls. While a submit is kept
// unconfirmed, the listings that may be its copy are left out until the lookup has settled
// it, and the status line says how many; when the kept submits cannot be read, nothing is
// added and the job ends with the record's message.
void mercari_list_create(const std::vector<std::string>& purls);

// The file part of the builder: creates the book with its header, or appends to it,
// one row per new item in order, numbered from first_number, marked as the book read
// before the writing says. A row the disk refuses is written once more with a title
// that says so; a second refusal ends the job.
void book_write_new_items(const std::vector<kept_item>& items, long long first_number,
                          const std::string& build_time);

// Opens the folder path in the desktop's file manager, without waiting for it.
void open_folder(const std::string& path);
