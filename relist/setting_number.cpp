#include "relist/setting_number.h"

#include "base/job_end.h"
#include "base/numbers.h"
#include "base/settings.h"
#include "base/ui.h"

long long setting_number(const std::string& field) {
    const std::string text = ui_field_text(field);
    if (const auto value = whole_number(text))
        return *value;
    // The message names the field by the label the seller sees beside it.
    const setting_field* named = setting_field_named(field);
    job_fail("「" + std::string(named ? named->label : field) +
             "」が整数ではないため処理を終了しました:" + text);
}
