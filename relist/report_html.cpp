// The report page: what report_gather found, as HTML with its style inline and the chart
// as inline SVG. Every text that came from a file or a page goes through html_text, so a
// title can never become markup.
#include "relist/report.h"

#include "book/event_log.h"
#include "relist/relist_rules.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Built at compile time and indexed by byte value. CR is in the set because it is to be dropped,
// not escaped. A character added here also needs a case in append_html, or it falls to the default
// there and vanishes from the page.
constexpr std::array<bool, 256> html_specials = [] {
    std::array<bool, 256> specials{};
    for (unsigned char c : {'&', '<', '>', '"', '\'', '\r'})
        specials[c] = true;
    return specials;
}();

// The cast matters where char is signed: a byte of UTF-8 text such as 0xE3 would otherwise be a
// negative index.
bool is_html_special(char c) {
    return html_specials[static_cast<unsigned char>(c)];
}

// Where the first character from `at` on that markup gives a meaning stands, or the end. All
// of them are below 0x40, which most bytes of Japanese text are not: eight bytes at a time
// are passed over at once when none of them is.
std::size_t next_special(std::string_view text, std::size_t at) {
    // Multiplying a byte value by this repeats it in the eight bytes of a word, so 0x40 * ones is
    // 0x4040404040404040.
    constexpr std::uint64_t ones = 0x0101010101010101u;
    // The bound keeps the eight byte read inside the view; the up to seven bytes left over go to
    // the loop after this one.
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        // A copy instead of a pointer cast, since text may start at any alignment.
        std::memcpy(&word, text.data() + at, 8);
        // Taking 0x40 from a smaller byte sets its top bit: '<' is 0x3C and becomes 0xFC. & ~word
        // discards bytes whose top bit was set before, as 0xE3 in Japanese text. 'a', 0x61,
        // becomes 0x21 and stays unmarked. A borrow out of a lower byte can mark a harmless '@'
        // above it, which costs just a closer look; the lowest byte below 0x40 receives no borrow,
        // so a special character is not missed.
        if (((word - 0x40 * ones) & ~word & 0x80 * ones) == 0)
            continue; // no byte below 0x40
        // Digits, spaces and most ASCII punctuation are below 0x40 too, so a marked word is
        // checked byte by byte. If none is special, the scan goes on with the next word.
        for (std::size_t i = at; i < at + 8; ++i)
            if (is_html_special(text[i]))
                return i;
    }
    while (at < text.size() && !is_html_special(text[at]))
        ++at;
    // Equals text.size() when nothing special was found, which is how append_html knows it is
    // done.
    return at;
}

// Appends text with the characters markup gives a meaning escaped (and CR dropped).
void append_html(std::string& out, std::string_view text) {
    // Alternates between a plain run and one special character: "a<b" appends "a", then "&lt;",
    // then "b". When the text ends in a special character, from equals text.size(); substr accepts
    // that position, gives an empty run, and the loop returns.
    for (std::size_t from = 0;;) {
        const std::size_t special = next_special(text, from);
        out.append(text.substr(from, special - from)); // most texts hold none
        if (special == text.size())
            return;
        switch (text[special]) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        // Both quotes are escaped so that the same function serves attribute values such as
        // data-row, src and href as well as element text.
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default: // CR
            break;
        }
        from = special + 1;
    }
}

// The form for use inside a chain of +. Code that runs once per row calls append_html on the page
// itself and saves the temporary string. The reserve is enough unless escapes make the text
// longer.
std::string html_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_html(out, text);
    return out;
}

// The class names here must match those written by the functions below, among them the phase-
// names of phase_class and the kind- names of look_of. white-space:pre-line is what turns the
// newlines in words, messages, warnings and care texts into visible line breaks; without it they
// would run together.
const char* const page_style = R"(
body{margin:0;background:#f4f5f7;color:#222;font:15px/1.5 "Yu Gothic UI","Meiryo","Hiragino Sans","Noto Sans CJK JP",sans-serif}
main{max-width:860px;margin:0 auto;padding:20px 16px 40px}
h1{font-size:22px;margin:0}
h2{font-size:17px;margin:0 0 10px}
header{display:flex;justify-content:space-between;align-items:baseline;margin-bottom:14px}
.made{color:#666;font-size:13px}
section{background:#fff;border-radius:10px;padding:16px 18px;margin-bottom:14px;box-shadow:0 1px 3px rgba(0,0,0,.08)}
.state{display:flex;gap:10px;align-items:flex-start}
.badge{flex:none;border-radius:14px;padding:2px 12px;font-weight:bold;color:#fff;white-space:nowrap}
.phase-running .badge{background:#2e7d32}.phase-waiting .badge{background:#1565c0}
.phase-holding .badge{background:#c62828}.phase-stopped .badge{background:#616161}
.words{white-space:pre-line;color:#333}
.cards{display:flex;gap:12px;margin-top:14px;flex-wrap:wrap}
.card{flex:1;min-width:160px;background:#f7f8fa;border-radius:8px;padding:10px 14px}
.card .label{color:#666;font-size:13px}.card .big{font-size:26px;font-weight:bold}
.card small{font-size:14px;color:#666;font-weight:normal}
.needs{border:2px solid #c62828;background:#fff5f5}
.needs h2{color:#c62828}.needs ul{margin:0;padding-left:20px}
.needs li{margin-bottom:8px;color:#b71c1c}.needs .todo{color:#333;white-space:pre-line}
.needs .what{white-space:pre-line;font-weight:bold}
.ok{color:#2e7d32;margin:0;font-weight:bold}
svg text{font-size:11px;fill:#666}
.legend{font-size:13px;color:#555;margin-top:4px}
.legend i{display:inline-block;width:10px;height:10px;border-radius:2px;margin:0 4px 0 0}
table{width:100%;border-collapse:collapse}
th{font-size:12px;color:#666;text-align:left;font-weight:normal;border-bottom:1px solid #ddd;padding:4px 6px}
td{border-bottom:1px solid #eee;padding:8px 6px;vertical-align:middle}
td.time{white-space:nowrap;color:#555;font-size:13px}
td.photo{width:64px}
td.photo img,td.photo .none{width:56px;height:56px;border-radius:6px;object-fit:cover;display:block}
td.photo .none{background:#eceff1;color:#999;font-size:11px;text-align:center;line-height:56px}
.title{font-weight:bold;word-break:break-all}
.ids{font-size:13px;color:#555}.ids a{color:#1565c0}
.message{font-size:13px;color:#b71c1c;white-space:pre-line}
td.price{white-space:nowrap;text-align:right}
.kind{border-radius:10px;padding:1px 8px;font-size:12px;white-space:nowrap}
.kind-good{background:#e8f5e9;color:#2e7d32}.kind-found{background:#e3f2fd;color:#1565c0}
.kind-copy{background:#e0f2f1;color:#00695c}.kind-cut{background:#fff3e0;color:#e65100}
.kind-plain{background:#eceff1;color:#455a64}.kind-note{background:#fff8e1;color:#8d6e00}
.kind-bad{background:#ffebee;color:#c62828}
tr.bad td{background:#fff5f5}
.empty{color:#777}
.due{font-size:13px;color:#555;margin-top:10px}.due b{color:#222}
.warnings{border:2px solid #f9a825;background:#fffde7}
.warnings h2{color:#8d6e00}.warnings ul{margin:0;padding-left:20px}
.warnings li{margin-bottom:4px;white-space:pre-line}
#rows td{padding:4px 6px;font-size:13px}#rows .title{display:inline;margin-right:8px}
#rows .ids{display:inline}td.care{white-space:pre-line}
.left{color:#2e7d32;font-weight:bold}.done{color:#777}
.waits{color:#c62828;font-weight:bold}
)";

// The switches over enums in this file have no default, so a compiler can warn when an enumerator
// lacks a case. The return after the switch covers a value outside the enumerators.
const char* phase_class(loop_phase phase) {
    switch (phase) {
    case loop_phase::running:
        return "phase-running";
    case loop_phase::waiting:
        return "phase-waiting";
    case loop_phase::holding:
        return "phase-holding";
    case loop_phase::stopped:
        return "phase-stopped";
    }
    return "";
}

const char* phase_name(loop_phase phase) {
    switch (phase) {
    case loop_phase::running:
        return "出品処理中";
    case loop_phase::waiting:
        return "待機中";
    case loop_phase::holding:
        return "一時停止中";
    case loop_phase::stopped:
        return "停止中";
    }
    return "";
}

// "MM/DD HH:MM" of a time, today's without its date.
std::string short_time(wall_time t, wall_time now) {
    // Compares calendar days, not elapsed time: at 23:50, a time twenty minutes ahead falls on the
    // next day and is shown with its date.
    if (clock_day_text(t) == clock_day_text(now))
        return clock_text("%H:%M", t);
    return clock_text("%m/%d %H:%M", t);
}

// When the page is written next at the latest, with the grace that its own writing takes.
std::string next_write_text(const report_state& s, wall_time now) {
    // Without a next write there is no time to promise, so the page says that the loop has stopped
    // and that it will not be updated.
    if (!s.next_write)
        return "<div class=\"due\" id=\"due\">自動出品ループが止まっているため、"
               "このページは更新されません</div>";
    // The reader is told that the program has stopped once this time is past, so the grace is
    // added first; otherwise a page still being written would look overdue.
    return "<div class=\"due\" id=\"due\">次の更新予定 <b>" +
           short_time(*s.next_write + report_write_grace, now) +
           "</b> — これを過ぎていればザノキは止まっています</div>";
}

// Writes the badge with the loop's words, the cards for today's count and the next run, and the
// line about the next write. The phase decides both the badge's colour, through the section's
// class, and how s.until is read.
std::string state_section(const report_data& d, wall_time now) {
    const report_state& s = d.state;
    // A copy, because a stopped loop that left no words gets a standard sentence in their place.
    std::string words = s.words;
    if (s.phase == loop_phase::stopped && words.empty())
        words = "自動出品ループは動いていません";
    std::string out = "<section class=\"now " + std::string(phase_class(s.phase)) +
                      "\" id=\"now\"><div class=\"state\"><span class=\"badge\">" +
                      phase_name(s.phase) + "</span><span class=\"words\">" + html_text(words) +
                      "</span></div><div class=\"cards\">";
    // today is a number and goes in directly, while the cap arrives as text and is escaped.
    out += "<div class=\"card\"><div class=\"label\">今日の出品数</div><div class=\"big\" "
           "id=\"today\">" +
           std::to_string(d.today) + " <small>/ 上限 " + html_text(d.cap) + "</small></div></div>";
    // The dash stays when no time is set, and also while the loop is running or stopped, even if
    // s.until holds a value.
    std::string next = "—";
    if (s.until && s.phase == loop_phase::waiting)
        next = short_time(*s.until, now);
    else if (s.until && s.phase == loop_phase::holding)
        next = short_time(*s.until, now) + " <small>に再確認</small>";
    // next goes in unescaped because it may hold its own <small> element; its other parts are
    // formatted times. The three closing tags end the big figure, its card and the row of cards.
    out += "<div class=\"card\"><div class=\"label\">次のループ処理</div><div class=\"big\" "
           "id=\"next\">" +
           next + "</div></div></div>" + next_write_text(s, now) + "</section>";
    return out;
}

// The section with id "needs" is written in both cases, so an empty list shows as good news
// instead of a gap. The red frame comes from the class, which is set only when there is something
// to do.
std::string needs_section(const report_data& d) {
    if (d.needs.empty())
        return "<section id=\"needs\"><p class=\"ok\">対応が必要なことはありません</p></section>";
    std::string out = "<section class=\"needs\" id=\"needs\"><h2>対応が必要です</h2><ul>";
    for (const report_need& n : d.needs)
        out += "<li><div class=\"what\">" + html_text(n.what) + "</div><div class=\"todo\">" +
               html_text(n.todo) + "</div></li>";
    return out + "</ul></section>";
}

// Unlike needs_section, an empty list leaves no section at all.
std::string warnings_section(const report_data& d) {
    if (d.warnings.empty())
        return "";
    std::string out = "<section class=\"warnings\" id=\"warnings\"><h2>使われていない行と設定"
                      "</h2><ul>";
    for (const std::string& w : d.warnings)
        out += "<li>" + html_text(w) + "</li>";
    return out + "</ul><div class=\"todo\">出品CSVを直して保存すれば、次のループから使われます"
                 "</div></section>";
}

// The smallest of 1, 2, 5, 10, 20, 50, … at or above n.
int nice_top(int n) {
    // Tries 1, 2, 5, then 10, 20, 50 and so on, in rising order, so the first that fits is the
    // smallest. 7 gives 10, 30 gives 50, and 1 or less gives 1.
    for (int scale = 1;; scale *= 10)
        for (int step : {1, 2, 5})
            if (step * scale >= n)
                return step * scale;
}

// The last page check: in red, each entry that matched nothing, the override line to try
// once the new markup is known, and where the page's markup was saved.
std::string page_check_section(const report_data& d) {
    // Without a check to report there is no section. With one, the time and summary are shown even
    // when everything matched, and the red class and the lists appear only for unmatched entries.
    if (!d.page_check)
        return "";
    const report_page_check& c = *d.page_check;
    std::string out = "<section id=\"page-check\"" +
                      std::string(c.unmatched.empty() ? "" : " class=\"needs\"") +
                      "><h2>ページ構成チェック</h2><p>" + clock_text("%Y/%m/%d %H:%M", c.at) + " " +
                      html_text(c.summary) + "</p>";
    if (c.unmatched.empty())
        return out + "</section>";
    out += "<ul>";
    for (const report_page_entry& e : c.unmatched)
        out += "<li><div class=\"what\">" + html_text(e.name) + "(" + html_text(e.css) +
               ") ページ:" + html_text(e.page) +
               "</div><div class=\"todo\">新しい要素が分かったら site_override.txt "
               "に次の行を書き、右辺を新しいセレクタに直して下さい:<br><code>" +
               html_text(e.override_line) + "</code></div></li>";
    out += "</ul>";
    // The list of saved pages has its own heading, which is left out when no page was saved.
    if (!c.saved_pages.empty()) {
        out += "<p>見つからない要素があったページ(ブラウザが表示したままのHTML):</p><ul>";
        for (const std::string& page : c.saved_pages)
            out += "<li><code>" + html_text(page) + "</code></li>";
        out += "</ul>";
    }
    return out + "</section>";
}

// Draws one stacked bar per day in fixed viewBox units, which the browser scales to the page's
// width. The tallest day sets the scale, then come grid lines, bars, axis and legend. The margins
// leave room for the tick numbers on the left and the dates below.
std::string chart_section(const report_data& d) {
    constexpr int width = 800, height = 220, left = 34, right = 16, top = 10, bottom = 24;
    constexpr int plot_height = height - top - bottom;
    // The bars are stacked, so the scale must fit the largest sum of a day, not the largest single
    // count.
    int most = 0;
    for (const report_day& day : d.days) {
        int sum = 0;
        for (int c : day.counts)
            sum += c;
        most = std::max(most, sum);
    }
    // At least 1, so that a period without listings still has a scale and unit below does not
    // divide by zero.
    const int y_top = nice_top(std::max(most, 1));
    // Height of one listing. With a busiest day of 7 the top is 10, and 186 / 10 gives 18.6 units.
    const double unit = static_cast<double>(plot_height) / y_top;
    // Width of one day including its gaps: 750 units shared by the days, 25 for 30 days. The max
    // avoids dividing by zero when there are none.
    const double slot =
        static_cast<double>(width - left - right) / std::max<std::size_t>(d.days.size(), 1);
    std::string svg = "<svg id=\"chart\" viewBox=\"0 0 " + std::to_string(width) + " " +
                      std::to_string(height) + "\" width=\"100%\" role=\"img\" data-unit=\"" +
                      std::to_string(unit) + "\">";
    // The half way line only where it is a whole number of listings.
    std::vector<int> ticks{0, y_top};
    // A top of 10 gets a line at 5 and a top of 2 one at 1; tops of 1 and 5 get none.
    if (y_top % 2 == 0)
        ticks.push_back(y_top / 2);
    for (int tick : ticks) {
        // SVG's y grows downwards, so larger ticks get smaller values: tick 0 lies at 196 and
        // y_top at 10.
        const double y = top + plot_height - tick * unit;
        svg += "<line x1=\"" + std::to_string(left) + "\" x2=\"" + std::to_string(width - right) +
               "\" y1=\"" + std::to_string(y) + "\" y2=\"" + std::to_string(y) +
               "\" stroke=\"#e0e0e0\"/><text x=\"" + std::to_string(left - 6) + "\" y=\"" +
               std::to_string(y + 4) + "\" text-anchor=\"end\">" + std::to_string(tick) + "</text>";
    }
    for (std::size_t i = 0; i < d.days.size(); ++i) {
        const report_day& day = d.days[i];
        // The bar takes the middle 70% of its slot, with 15% free on either side.
        const double x = left + slot * static_cast<double>(i) + slot * 0.15;
        // The top edge of the stack so far, starting on the axis and moving up with each part
        // drawn.
        double base = top + plot_height;
        svg += "<g class=\"day\" data-day=\"" + html_text(day.day) + "\">";
        // The count at k belongs to the series at k, so both lengths bound the loop.
        for (std::size_t k = 0; k < day.counts.size() && k < d.series.size(); ++k) {
            if (day.counts[k] == 0)
                continue;
            const double h = day.counts[k] * unit;
            // Moved before drawing, because a rect's y is its upper edge and its height extends
            // down from there.
            base -= h;
            // The day is read by position, month at 4 and day at 6, so "20240305" shows as 03/05.
            // substr throws if the text is shorter than the start position. The title element
            // inside the rect is what browsers show as its tooltip.
            svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(base) +
                   "\" width=\"" + std::to_string(slot * 0.7) + "\" height=\"" + std::to_string(h) +
                   "\" rx=\"2\" fill=\"" + d.series[k].colour + "\"><title>" +
                   day.day.substr(4, 2) + "/" + day.day.substr(6, 2) + " " +
                   html_text(d.series[k].name) + " " + std::to_string(day.counts[k]) +
                   "件</title></rect>";
        }
        svg += "</g>";
        // Labels every fifth day, counted so that the last regular one is five places before the
        // end, plus the final day. For 30 days these are indexes 0, 5, … 25 and 29, which keeps
        // the last two labels four slots apart. For 31 days they are 1, 6, … 26 and 30.
        if (i % 5 == d.days.size() % 5 || i + 1 == d.days.size())
            svg += "<text x=\"" + std::to_string(x + slot * 0.35) + "\" y=\"" +
                   std::to_string(height - 6) + "\" text-anchor=\"middle\">" +
                   day.day.substr(4, 2) + "/" + day.day.substr(6, 2) + "</text>";
    }
    // Drawn after the bars so that the darker axis lies over their lower edges and over the pale
    // line of tick 0.
    svg += "<line x1=\"" + std::to_string(left) + "\" x2=\"" + std::to_string(width - right) +
           "\" y1=\"" + std::to_string(top + plot_height) + "\" y2=\"" +
           std::to_string(top + plot_height) + "\" stroke=\"#9e9e9e\"/></svg>";
    // Same order as d.series, which is also the order in which the bars stack from the bottom up.
    std::string legend = "<div class=\"legend\">";
    for (const chart_series& s : d.series)
        legend += "<i style=\"background:" + s.colour + "\"></i>" + html_text(s.name) + " ";
    return "<section><h2>1日ごとの出品数(過去" + std::to_string(d.days.size()) + "日)</h2>" + svg +
           legend + "</div></section>";
}

// The address of a listing's public page around its ID, escaped once for the page: the
// rows link thousands of listings.
struct item_address {
    // Both parts are already escaped, so they are appended as they are; passing them through
    // html_text again would double the escapes.
    std::string before, after;
};

item_address item_address_now() {
    const item_url_parts parts = public_item_url_parts();
    return {html_text(parts.before), html_text(parts.after)};
}

void append_item_link(std::string& out, const item_address& address, const std::string& id) {
    // An unknown ID shows as a plain question mark, since a link without an ID would lead to no
    // listing.
    if (id.empty()) {
        out += '?';
        return;
    }
    out += "<a href=\"";
    out += address.before;
    append_html(out, id);
    out += address.after;
    out += "\">";
    append_html(out, id);
    out += "</a>";
}

// For ids_of, which joins links with +; the rows use append_item_link directly.
std::string item_link(const item_address& address, const std::string& id) {
    std::string out;
    append_item_link(out, address, id);
    return out;
}

// "¥2,800" for a price of digits; any other text as it stands.
std::string price_text(const std::string& price) {
    // The empty test is needed because all_of is true for an empty string, which would then come
    // out as a lone "¥".
    if (price.empty() ||
        !std::all_of(price.begin(), price.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return html_text(price);
    std::string out;
    for (std::size_t i = 0; i < price.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three. "12800" gets one at i =
        // 2, with three left, and becomes 12,800; i > 0 prevents a leading comma for "280".
        if (i > 0 && (price.size() - i) % 3 == 0)
            out += ',';
        out += price[i];
    }
    return "¥" + out;
}

struct kind_look {
    const char* name;
    const char* style; // kind-good, kind-bad ...
    bool bad;          // the row shows in red
};

// The words, colour and red marking of an event in one place. The texts are literals, so event_row
// writes them without escaping.
kind_look look_of(event_kind kind) {
    switch (kind) {
    case event_kind::relisted:
        return {"再出品", "kind-good", false};
    case event_kind::copy_found:
        return {"確認できなかった出品を発見", "kind-found", false};
    case event_kind::refreshed:
        return {"出品し直し", "kind-copy", false};
    case event_kind::refresh_found:
        return {"出品し直し(後から確認)", "kind-copy", false};
    case event_kind::refresh_failed:
        return {"出品し直し失敗", "kind-bad", true};
    case event_kind::old_deleted:
        return {"古い出品を削除", "kind-plain", false};
    case event_kind::delete_failed:
        return {"削除できず", "kind-bad", true};
    case event_kind::price_cut:
        return {"値下げ", "kind-cut", false};
    case event_kind::cut_failed:
        return {"値下げ失敗", "kind-bad", true};
    case event_kind::attempt_failed:
        return {"再出品失敗", "kind-bad", true};
    case event_kind::hold_began:
        return {"一時停止", "kind-bad", true};
    case event_kind::hold_ended:
        return {"再開", "kind-good", false};
    case event_kind::job_failed:
        return {"停止", "kind-bad", true};
    case event_kind::named_once:
        return {"お知らせ", "kind-note", false};
    }
    return {"", "", false};
}

// The listings of an event: bought or old → fresh, or the one listing it is about.
std::string ids_of(const report_event& e, const item_address& address) {
    // Where two listings are joined by an arrow, the old one comes first. For a deletion the
    // subject is the old listing, and the new one follows in brackets. A missing ID on either side
    // shows as "?".
    switch (e.kind) {
    case event_kind::relisted:
    case event_kind::copy_found:
    case event_kind::refreshed:
    case event_kind::refresh_found:
        return item_link(address, e.listing) + " → " + item_link(address, e.fresh);
    case event_kind::old_deleted:
    case event_kind::delete_failed:
        return item_link(address, e.listing) +
               " <small>(新しい出品:" + item_link(address, e.fresh) + ")</small>";
    case event_kind::price_cut:
    case event_kind::cut_failed:
    case event_kind::refresh_failed:
    case event_kind::attempt_failed:
        return item_link(address, e.listing);
    case event_kind::hold_began:
    case event_kind::hold_ended:
    case event_kind::job_failed:
    case event_kind::named_once:
        return "";
    }
    return "";
}

// A hold, a job's end and a note are about the loop, not about one listing.
bool about_listing(event_kind kind) {
    // Written as a list of exceptions, so a new event kind counts as being about a listing until
    // it is added here.
    return kind != event_kind::hold_began && kind != event_kind::hold_ended &&
           kind != event_kind::job_failed && kind != event_kind::named_once;
}

// Only a price cut, done or failed, shows old and new price. An event without a price leaves the
// cell empty, because price_text returns an empty text unchanged.
std::string price_cell(const report_event& e) {
    if (e.kind == event_kind::price_cut || e.kind == event_kind::cut_failed)
        return price_text(e.old_price) + " → " + price_text(e.price);
    return price_text(e.price);
}

// Writes five cells to match the header in events_section. Events about the loop keep the photo
// cell but leave it empty, and show just their message in the item cell.
std::string event_row(const report_event& e, const item_address& address) {
    const kind_look look = look_of(e.kind);
    std::string row = "<tr class=\"event" + std::string(look.bad ? " bad" : "") +
                      "\" data-kind=\"" + event_kind_name(e.kind) + "\"><td class=\"time\">" +
                      clock_text("%m/%d %H:%M", e.time) + "</td><td class=\"photo\">";
    if (!e.photo.empty())
        row += "<img src=\"" + html_text(e.photo) + "\" alt=\"\">";
    else if (about_listing(e.kind))
        row += "<div class=\"none\">写真なし</div>";
    row += "</td><td>";
    // An empty title is explained in words as an item that is not in the listing CSV, so the row
    // does not look broken.
    if (about_listing(e.kind))
        row += "<div class=\"title\">" +
               (e.title.empty() ? "<span class=\"empty\">(出品CSVにありません)</span>"
                                : html_text(e.title)) +
               "</div><div class=\"ids\">" + ids_of(e, address) + "</div>";
    if (!e.message.empty())
        row += "<div class=\"message\">" + html_text(e.message) + "</div>";
    return row + "</td><td class=\"price\">" + price_cell(e) + "</td><td><span class=\"kind " +
           look.style + "\">" + look.name + "</span></td></tr>";
}

// The rows keep the order of d.events; nothing is sorted here.
std::string events_section(const report_data& d, const item_address& address) {
    std::string out = "<section><h2>最近の出来事</h2>";
    if (d.events.empty())
        return out + "<p class=\"empty\">まだ出来事の記録はありません</p></section>";
    out += "<table id=\"events\"><tr><th>日時</th><th>写真</th><th>商品(購入・元の出品 → "
           "新しい出品)</th><th>価格</th><th>種類</th></tr>";
    for (const report_event& e : d.events)
        out += event_row(e, address);
    return out + "</table></section>";
}

// A row's line of the table, appended to out: a large book has thousands.
void append_row_status(std::string& out, const report_row& r, const item_address& address) {
    // A row whose deletion is still waiting gets the class that colours its cells red, the same
    // one event_row uses for failures.
    out += r.delete_waits ? "<tr class=\"row bad\" data-row=\"" : "<tr class=\"row\" data-row=\"";
    append_html(out, r.row_id);
    out.append("\"><td class=\"time\">").append(std::to_string(r.line));
    out += "行目</td><td><div class=\"title\">";
    append_html(out, r.title);
    out += "</div><div class=\"ids\">";
    append_item_link(out, address, r.live);
    out.append("</div></td><td class=\"price\">").append(price_text(r.relist_price));
    out += "</td><td>";
    // wanted is text, so both an empty value and "0" mean no relisting. Otherwise the cell shows
    // progress, such as "2 / 5回" for made 2 and wanted 5, in green while r.relists holds and grey
    // after that.
    if (r.wanted.empty() || r.wanted == "0") {
        out += "<span class=\"done\">再出品なし</span>";
    } else {
        out += r.relists ? "<span class=\"left\">" : "<span class=\"done\">";
        append_html(out, r.made);
        out += " / ";
        append_html(out, r.wanted);
        out += "回</span>";
    }
    out += "</td><td class=\"care\">";
    // Newlines go between the entries only, and the style of td.care shows them as line breaks.
    for (std::size_t i = 0; i < r.care.size(); ++i) {
        if (i > 0)
            out += '\n';
        append_html(out, r.care[i]);
    }
    out += "</td></tr>";
}

// The rows' section, appended to the page: a large book has thousands of rows.
void append_rows_section(std::string& out, const report_data& d, const item_address& address) {
    out += "<section><h2>商品ごとの状態</h2>";
    if (d.rows.empty())
        out +=
            "<p class=\"empty\">出品CSVに再出品・値下げ・出品し直しの設定がある行はありません</p>";
    else {
        out += "<table id=\"rows\"><tr><th>行</th><th>商品(出品中の商品)</th><th>再出品価格"
               "</th><th>再出品</th><th>値下げ・出品し直し</th></tr>";
        for (const report_row& r : d.rows)
            append_row_status(out, r, address);
        out += "</table>";
    }
    // Outside the if above, so the number of rows without settings is shown even when there is no
    // table.
    if (d.rows_not_set_up > 0)
        out += "<p class=\"empty\">設定のない行:" + std::to_string(d.rows_not_set_up) + "行</p>";
    out += "</section>";
}

// About what a row's line takes, its title aside: the page is written into one buffer
// reserved once.
constexpr std::size_t row_markup_bytes = 320;

} // namespace

std::string report_html(const report_data& d) {
    // One time for the whole page, so the heading and the decision whether a time is today's agree
    // however long the writing takes.
    const wall_time now = d.made_at;
    std::string page;
    std::size_t rows_bytes = 0;
    for (const report_row& r : d.rows)
        rows_bytes += row_markup_bytes + r.title.size();
    // 64 KiB for everything but the rows, plus an estimate per row: 1,000 rows with titles of 60
    // bytes reserve 445,536 bytes. A low estimate costs a reallocation, not correctness, as the
    // string still grows.
    page.reserve(64 * 1024 + rows_bytes);
    page += "<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
            "<title>ザノキ 出品レポート</title><style>";
    // Goes in unescaped: browsers do not decode entities inside a style element, so escaping the
    // quotes would break the font names.
    page += page_style;
    page += "</style></head><body><main><header><h1>ザノキ 出品レポート</h1>"
            "<span class=\"made\">";
    page += clock_text("%Y/%m/%d %H:%M", now) + " 現在</span></header>";
    // What needs a person's attention comes before the chart and the long tables. These sections
    // return strings of their own, while the rows at the end are written straight into the
    // reserved buffer.
    page += state_section(d, now);
    page += needs_section(d);
    page += page_check_section(d);
    page += warnings_section(d);
    page += chart_section(d);
    // Fetched and escaped once, then shared by the events and the rows.
    const item_address address = item_address_now();
    page += events_section(d, address);
    append_rows_section(page, d, address);
    page += "</main></body></html>\n";
    return page;
}
