#pragma once
// Taking one file out of a zip archive on disk (a downloaded ChromeDriver), streamed: the
// memory used does not grow with the archive or the entry.
// Our own rather than a zip library's: the browser layer links the standard library,
// libcurl and zlib only, and the Windows package is built from libraries cross-built here
// (Qt, libcurl, zlib), none of which reads zip archives in public API (Qt's reader is
// private); a zip library would be one more to build for Windows and to ship, for one
// entry of one archive. This reads the central directory and inflates one entry with
// zlib, with the bounds a download from the network needs, which a general reader leaves
// to its caller.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

enum class zip_extract {
    extracted,
    absent,    // no such entry, or the archive or that entry is damaged
    too_large, // the entry declares or unpacks to more than the bound
};

// Writes the contents of the first entry, stored or deflated, whose name wanted accepts
// to out (created or replaced). The entry's declared size is checked against max_size
// before anything is written, the unpacked bytes against the declared size as they come,
// and the whole against its CRC-32. out may hold a part when the result is not
// extracted.
zip_extract zip_entry_extract(const std::filesystem::path& archive,
                              const std::function<bool(const std::string&)>& wanted,
                              const std::filesystem::path& out, std::uint64_t max_size);
