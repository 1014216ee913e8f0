#include "relist/setting_number.h"

#include "base/job_end.h"
#include "base/numbers.h"
#include "base/ui.h"

#include <map>

namespace {

// The label each numeric field carries in the window.
const std::map<std::string, std::string> glb_field_labels = {
    {"txt_nspan", "ループ処理間隔(秒)"},
    {"txt_nyuragi", "ループ処理間隔のゆらぎ(秒)"},
    {"txt_sspan", "出品間隔(秒)"},
    {"txt_smax", "1日の出品上限数"},
};

} // namespace

long long setting_number(const std::string& field) {
    const std::string text = ui_field_text(field);
    if (const auto value = whole_number(text))
        return *value;
    const auto label = glb_field_labels.find(field);
    job_fail("「" + (label != glb_field_labels.end() ? label->second : field) +
             "」が整数ではないため処理を終了しました:" + text);
}
