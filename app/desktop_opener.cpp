#include "app/desktop_opener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QString>
#include <QUrl>

namespace {

QString qt_text(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// Explorer opens a folder in a window of its own and a file in the program made for it.
bool desktop_open_path(const std::string& path) {
#ifdef _WIN32
    return QProcess::startDetached("explorer", {qt_text(path)});
#else
    return QDesktopServices::openUrl(QUrl::fromLocalFile(qt_text(path)));
#endif
}
