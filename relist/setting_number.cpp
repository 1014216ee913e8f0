#include "relist/setting_number.h"

#include "base/job_end.h"
#include "base/numbers.h"
#include "base/settings.h"
#include "base/ui.h"

long long setting_number(setting_key field) {
    const std::string text = ui_field_text(field);
    if (const auto value = whole_number(text))
        return *value;
    // The message names the field by the label the seller sees beside it.
    job_fail("「" + std::string(setting_field_of(field).label) +
             "」が整数ではないため処理を終了しました:" + text);
}
