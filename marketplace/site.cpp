// The page table by name: the entries a page settings file may correct.
#include "marketplace/site.h"

#include "base/config.h"

std::string* site_entry_named(std::string_view name) {
    for (const table_row<site_table>& row : site_rows)
        if (row.name == name)
            return &(glb_site.*row.member);
    return nullptr;
}

std::string market_page(std::string_view path) {
    return glb_market.url + std::string(path);
}
