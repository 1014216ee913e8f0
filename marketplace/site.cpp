// The page table by name: the entries a page settings file may correct.
#include "marketplace/site.h"

namespace {

const site_entry entries[] = {
    {"mypage_path", &site_mypage_path},
    {"account_name", &site_account_name},
    {"logged_out_sign", &site_logged_out_sign},
    {"sell_path", &site_sell_path},
    {"submit_button", &site_submit_button},
    {"member_image_path", &site_member_image_path},
    {"tab_on_sale_path", &site_tab_on_sale_path},
    {"tab_in_progress_path", &site_tab_in_progress_path},
    {"tab_completed_path", &site_tab_completed_path},
    {"tab_head", &site_tab_head},
    {"tab_item_link", &site_tab_item_link},
    {"tab_item_status", &site_tab_item_status},
    {"tab_item_title", &site_tab_item_title},
    {"tab_next_page", &site_tab_next_page},
    {"status_on_sale", &site_status_on_sale},
    {"item_page_prefix", &site_item_page_prefix},
    {"item_name", &site_item_name},
    {"item_description", &site_item_description},
    {"item_price", &site_item_price},
    {"item_photo", &site_item_photo},
    {"item_photo_attribute", &site_item_photo_attribute},
    {"item_detail_table_class", &site_item_detail_table_class},
    {"public_item_prefix", &site_public_item_prefix},
    {"sell_photos", &site_sell_photos},
    {"sell_title", &site_sell_title},
    {"sell_description", &site_sell_description},
    {"sell_category", &site_sell_category},
    {"sell_size", &site_sell_size},
    {"sell_brand", &site_sell_brand},
    {"sell_brand_candidate", &site_sell_brand_candidate},
    {"sell_condition", &site_sell_condition},
    {"sell_shipping_payer", &site_sell_shipping_payer},
    {"sell_shipping_method", &site_sell_shipping_method},
    {"sell_shipping_from", &site_sell_shipping_from},
    {"sell_shipping_days", &site_sell_shipping_days},
    {"sell_price", &site_sell_price},
    {"sell_submit", &site_sell_submit},
    {"sell_done_link", &site_sell_done_link},
    {"listing_refusal_past", &site_listing_refusal_past},
    {"listing_refusal_notice", &site_listing_refusal_notice},
};

} // namespace

std::span<const site_entry> site_entries() {
    return entries;
}

std::string* site_entry_named(std::string_view name) {
    for (const site_entry& e : entries)
        if (e.name == name)
            return e.value;
    return nullptr;
}
