// The text of an element as WebDriver reads it, computed inside the page. It follows
// the rules of the browser automation atoms behind Get Element Text: an element counts
// as shown unless it or an ancestor is not displayed, it is invisible or fully
// transparent, or it and its content have no size; only text directly inside a shown
// element counts; block-level elements begin and end a line when the line holds text;
// <br> ends a line; a table cell ends with a space; white space collapses unless the
// element preserves it; every line is trimmed, with non-breaking spaces kept until the
// end, where they become spaces. Pages of the marketplace use no shadow DOM.
#include "marketplace/page_script.h"

#include <nlohmann/json.hpp>

namespace {

const char* const shown_text_function = R"JS(
function shownText(root) {
  var inlineBoxes = ['inline', 'inline-block', 'inline-table', 'none', 'table-cell',
                     'table-column', 'table-column-group'];
  function blank(text) { return /^[\s\xa0]*$/.test(text); }
  function trimKeepingNbsp(text) { return text.replace(/^[^\S\xa0]+|[^\S\xa0]+$/g, ''); }
  function displayed(el) {
    for (var e = el; e && e.nodeType === 1; e = e.parentElement)
      if (getComputedStyle(e).display === 'none') return false;
    return true;
  }
  function opacity(el) {
    var value = 1;
    for (var e = el; e && e.nodeType === 1; e = e.parentElement)
      value *= Number(getComputedStyle(e).opacity);
    return value;
  }
  function hasSize(el) {
    var box = el.getBoundingClientRect();
    if (box.width > 0 && box.height > 0) return true;
    if (getComputedStyle(el).overflow === 'hidden') return false;
    return Array.prototype.some.call(el.childNodes, function (n) {
      return n.nodeType === 3 || (n.nodeType === 1 && hasSize(n));
    });
  }
  function isShown(el) {
    var tag = el.tagName.toUpperCase();
    if (tag === 'OPTION' || tag === 'OPTGROUP') {
      var select = el.closest('select');
      return select ? isShown(select) : true;
    }
    if (tag === 'INPUT' && String(el.type).toLowerCase() === 'hidden') return false;
    if (tag === 'NOSCRIPT') return false;
    var style = getComputedStyle(el);
    if (style.visibility === 'hidden' || style.visibility === 'collapse') return false;
    return displayed(el) && opacity(el) > 0 && hasSize(el);
  }
  function current(lines) { return lines.length ? lines[lines.length - 1] : ''; }
  function addText(node, lines, whiteSpace, transform) {
    var text = node.nodeValue.replace(/[\u200b\u200e\u200f]/g, '');
    text = text.replace(/\r\n|\r|\n/g, '\n');
    if (whiteSpace === 'normal' || whiteSpace === 'nowrap') text = text.replace(/\n/g, ' ');
    if (whiteSpace === 'pre' || whiteSpace === 'pre-wrap')
      text = text.replace(/[ \f\t\v\u2028\u2029]/g, '\xa0');
    else
      text = text.replace(/[ \f\t\v\u2028\u2029]+/g, ' ');
    if (transform === 'capitalize')
      text = text.replace(/(^|\s)(\S)/g, function (all, before, letter) {
        return before + letter.toUpperCase();
      });
    else if (transform === 'uppercase') text = text.toUpperCase();
    else if (transform === 'lowercase') text = text.toLowerCase();
    var line = lines.length ? lines.pop() : '';
    if (line.endsWith(' ') && text.startsWith(' ')) text = text.substring(1);
    lines.push(line + text);
  }
  function addElement(el, lines) {
    if (el.tagName.toUpperCase() === 'BR') { lines.push(''); return; }
    var isCell = el.tagName.toUpperCase() === 'TD';
    var style = getComputedStyle(el);
    var display = style.display;
    var isBlock = !isCell && inlineBoxes.indexOf(display) < 0;
    if (isBlock && !blank(current(lines))) lines.push('');
    var shown = isShown(el);
    var whiteSpace = shown ? style.whiteSpace : null;
    var transform = shown ? style.textTransform : null;
    Array.prototype.forEach.call(el.childNodes, function (n) {
      if (n.nodeType === 3 && shown) addText(n, lines, whiteSpace, transform);
      else if (n.nodeType === 1) addElement(n, lines);
    });
    var line = current(lines);
    if ((isCell || display === 'table-cell') && line && !line.endsWith(' '))
      lines[lines.length - 1] += ' ';
    if (isBlock && !blank(line)) lines.push('');
  }
  var lines = [];
  addElement(root, lines);
  var joined = lines.map(trimKeepingNbsp).join('\n');
  return trimKeepingNbsp(joined).replace(/\xa0/g, ' ');
}
)JS";

} // namespace

std::string script_with_shown_text(std::string_view body) {
    return shown_text_function + std::string(body);
}

std::string js_literal(std::string_view text) {
    return nlohmann::json(std::string(text)).dump();
}
