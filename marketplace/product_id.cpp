// The product ID: the marketplace's name of one listing, taken from URLs and links.
#include "marketplace/pages.h"
#include "marketplace/site.h"

#include <regex>

std::string product_id_of(std::string_view text) {
    static const std::regex pattern{std::string(site_product_id_pattern)};
    std::match_results<std::string_view::const_iterator> found;
    if (!std::regex_search(text.begin(), text.end(), found, pattern))
        return "";
    return found.str();
}
