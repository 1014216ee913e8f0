#include "base/notify_settings.h"

#include "base/numbers.h"
#include "base/paths.h"
#include "base/text_file.h"

#include <variant>

namespace {

const notify_key* key_named(const std::string& name) {
    for (const notify_key& key : notify_keys)
        if (name == key.name)
            return &key;
    return nullptr;
}

} // namespace

notify_settings notify_settings_read(std::string* problem) {
    notify_settings s;
    bool too_large = false;
    const std::optional<std::string> bytes =
        whole_file(glb_data.notify, notify_settings_largest, too_large);
    if (!bytes) {
        if (problem && too_large)
            *problem = "ファイルが大きすぎます";
        return s;
    }
    auto lines = name_value_lines(*bytes);
    if (const std::string* reason = std::get_if<std::string>(&lines)) {
        if (problem)
            *problem = *reason;
        return s;
    }
    std::string unknown;
    for (const name_value& line : std::get<std::vector<name_value>>(lines)) {
        if (const notify_key* key = key_named(line.name))
            s.*key->value = line.value;
        else
            unknown += (unknown.empty() ? "" : ", ") + line.name;
    }
    if (problem && !unknown.empty())
        *problem = "項目名が不明です:" + unknown + "(無視します)";
    if (problem && !s.summary_hour.empty() && !notify_summary_hour(s))
        *problem = "summary_hour は0から23の時刻にしてください(まとめは送りません)";
    return s;
}

bool notify_settings_write(const notify_settings& s) {
    std::string text = "# ザノキの通知設定(秘密の値を含みます。人に見せないで下さい)\n";
    for (const notify_key& key : notify_keys)
        if (!(s.*key.value).empty())
            text += std::string(key.name) + " = " + s.*key.value + "\n";
    return write_whole_file(glb_data.notify, text, file_access::owner_only);
}

std::optional<int> notify_summary_hour(const notify_settings& s) {
    const std::optional<long long> hour = whole_number(s.summary_hour);
    if (!hour || *hour < 0 || *hour > 23)
        return std::nullopt;
    return static_cast<int>(*hour);
}

std::string notify_masked(std::string text, const notify_settings& s) {
    auto mask = [&text](const std::string& secret) {
        if (secret.empty())
            return;
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
            text.replace(at, secret.size(), "***");
    };
    for (const notify_key& key : notify_keys) {
        if (!key.secret)
            continue;
        const std::string& secret = s.*key.value;
        mask(secret);
        // A webhook's token is in its path: masked even where the host is not named.
        if (const size_t host = secret.find("://"); host != std::string::npos)
            if (const size_t path = secret.find('/', host + 3);
                path != std::string::npos && secret.size() - path > 4)
                mask(secret.substr(path));
    }
    return text;
}
