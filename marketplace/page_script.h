#pragma once
// Reading a whole page in one WebDriver command: scripts that gather what the page
// holds, so that reading a page costs a fixed number of round trips to the browser
// instead of several per item or table row.
#include <string>
#include <string_view>

// A script whose body may call shownText(element): the element's text exactly as
// WebDriver's Get Element Text gives it (the text a user sees, hidden parts left out,
// white space collapsed, block elements and <br> on lines of their own, lines trimmed).
std::string script_with_shown_text(std::string_view body);

// text as a JavaScript string literal.
std::string js_literal(std::string_view text);
