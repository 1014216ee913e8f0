#include "relist/desktop_open.h"

#include "relist/relist_rules.h"

#include <QDesktopServices>
#include <QProcess>
#include <QString>
#include <QUrl>

namespace {

QString qt_text(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Explorer opens a folder in a window of its own and a file in the program made for it.
bool start_opener(const std::string& path) {
#ifdef _WIN32
    return QProcess::startDetached("explorer", {qt_text(path)});
#else
    return QDesktopServices::openUrl(QUrl::fromLocalFile(qt_text(path)));
#endif
}

} // namespace

std::function<bool(const std::string& path)> glb_path_opener = start_opener;

bool open_local(const std::string& path) {
#ifdef _WIN32
    return glb_path_opener(explorer_path(path));
#else
    return glb_path_opener(path);
#endif
}
