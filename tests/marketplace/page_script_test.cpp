// The page reading scripts read an element's text exactly as WebDriver's Get Element
// Text does, on markup that tests the rules: hidden and nested parts, blocks inside
// inline elements, preserved white space, line breaks, table cells, text transforms.
#include "marketplace/page_script.h"
#include "tests/marketplace/page_fixture.h"

namespace {

class PageScript : public PageTest {};

// Each entry must hold exactly one element of class "probe", with none nested inside it. The test
// pairs elements with entries by position, so a second one would shift the pairs after it and fail
// the count check.
const char* const probes[] = {
    "<div class='probe'>\n  <span> 出品<span>中</span> </span>\n  <span style='display:none'>隠し"
    "</span><span hidden>x</span></div>",
    "<div class='probe'>a<div style='display:none'><div>x</div></div>b</div>",
    "<div class='probe' style='visibility:hidden'>見えない<span style='visibility:visible'>見える"
    "</span></div>",
    "<p class='probe' style='white-space:pre-wrap'>  一行目\n\n   二行目  \n</p>",
    "<p class='probe' style='white-space:pre-line'>  一行目\n\n   二行目  \n</p>",
    "<div class='probe'>一<br>二<br><br>三</div>",
    "<table class='probe'><tr><th>ラベル</th><td>値 <b>太字</b></td></tr><tr><td>a</td>"
    "<td>b</td></tr></table>",
    "<div class='probe' style='text-transform:uppercase'>abc <span "
    "style='text-transform:capitalize'>hello world</span></div>",
    "<div class='probe'>a&nbsp;&nbsp;b&#x200b;c  d\te &nbsp;</div>",
    "<div class='probe'><span style='opacity:0'>透明</span>見える<div "
    "style='height:0;overflow:hidden'>切れ</div></div>",
    "<ul class='probe'><li>一</li><li>二 <a href='#'>リンク</a></li></ul>",
    "<div class='probe'><select><option>A</option><option>B</option></select>後</div>",
    "<table><tr><td class='probe'><a href='#'><div>L1</div></a><a href='#'><div><i></i> L2"
    "</div></a></td></tr></table>",
    "<div class='probe' style='display:flex'><span>A</span><span>B</span></div>",
    "<div class='probe'><span style='display:inline-block'>A</span> <img alt='x'> "
    "<input value='入力'>B</div>",
    "<li class='probe' id='brand-1'>ザノースフェイス<br><span>THE NORTH FACE</span></li>",
};

} // namespace

TEST_F(PageScript, ShownTextIsWebDriverText) {
    std::string page = "data:text/html;charset=utf-8,<!DOCTYPE html><meta charset='utf-8'>";
    // The copy goes byte by byte, which keeps the Japanese text whole: in UTF-8 the byte of '#' is
    // never part of a longer character. So href='#' goes into the URL as href='%23', which the
    // browser decodes back to '#'.
    for (const char* p : probes)
        for (const char* c = p; *c; ++c)
            page += *c == '#' ? std::string("%23") : std::string(1, *c); // not a fragment
    wd_get(*browser, page);
    const std::vector<wd_element> found = wd_find_all(*browser, ".probe");
    // This has to stop the test, because the last loop uses the same index for the elements, the
    // script's texts and the probes.
    ASSERT_EQ(found.size(), std::size(probes));
    // One script call reads all the texts. querySelectorAll returns document order, as the probes
    // were joined, so texts[i] belongs to found[i]. Its result is a NodeList, which has no map of
    // its own, hence the call through Array.prototype.
    const nlohmann::json texts = wd_execute(
        *browser,
        script_with_shown_text("return Array.prototype.map.call(document.querySelectorAll("
                               "'.probe'), shownText);"),
        {});
    ASSERT_EQ(texts.size(), found.size());
    // The expected text comes from the driver at run time, so a new probe needs only its markup,
    // which is also what a failure prints.
    for (size_t i = 0; i < found.size(); ++i)
        EXPECT_EQ(texts[i].get<std::string>(), wd_text(*browser, found[i])) << probes[i];
}
