#pragma once
// The anchor of the page-reading benchmark: the tab collector and the item reader done
// element by element, one WebDriver command per element and property, with the same
// results, messages and traces as the tool's one-script reading.
#include <optional>
#include <string>
#include <vector>

#include "marketplace/pages.h"

std::vector<std::string> mercari_list_per_element(chrome_session& s);
std::optional<product_detail> mercari_detail_get_per_element(const std::string& pid,
                                                             chrome_session& s);
