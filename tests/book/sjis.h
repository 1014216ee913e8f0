#pragma once
// Text as the listing book and the history hold it: Shift_JIS bytes of UTF-8 text that
// the codec can encode (a test that needs anything else says so).
#include <string>

#include "book/text_codec.h"

inline std::string sjis(const std::string& text) {
    return encode_text(text, unencodable::fail).bytes;
}
