// The page table by name: the entries a page settings file may correct.
#include "marketplace/site.h"

#include "base/config.h"

std::string* site_entry_named(std::string_view name) {
    for (const table_row<site_table>& row : site_rows)
        if (row.name == name)
            return &(glb_site.*row.member);
    return nullptr;
}

page_element site_element(std::string site_table::*member) {
    for (const table_row<site_table>& row : site_rows)
        if (row.member == member)
            return {std::string(row.name), glb_site.*member};
    return {"", glb_site.*member}; // unreachable: every member has its row
}

page_element site_class_element(std::string site_table::*member) {
    page_element element = site_element(member);
    element.css = css_class_selector(element.css);
    return element;
}

std::string market_page(std::string_view path) {
    return glb_market.url + std::string(path);
}
