// The end-to-end test's hands and eyes on the X display, beside the real program:
//   e2e_driver geometry           each named widget of the window as "name x y w h",
//                                 relative to the window, from the same window built
//                                 unseen (the same layout, fonts and style)
//   e2e_driver shot FILE X Y      saves a picture of the window at X,Y as FILE and prints
//                                 "name enabled" or "name disabled" for each job button,
//                                 read from the picture: an enabled button's text is dark
//   e2e_driver close WINDOW       asks the window (an X window id) to close, as a window
//                                 manager's close button does (WM_DELETE_WINDOW)
//   e2e_driver glyphs FILE X Y W H   prints how many different columns of dark pixels the
//                                 rectangle of the picture FILE holds: a text drawn with
//                                 its glyphs has many, one whose characters fell back to
//                                 empty boxes a handful (each box's edges and inside)
//   e2e_driver bands FILE X Y W H    prints "top bottom" for each band of rows of the
//                                 rectangle of the picture FILE that hold dark pixels, top
//                                 down: where lines of text lie, whatever the fonts made
//                                 of the layout
#include "app/window.h"
#include "base/settings.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const job_buttons[] = {"mcheckButton", "chromesaveButton", "mcrecsvButton",
                                   "mroopstartButton"};

std::unique_ptr<QWidget> unseen_window() {
    auto window = window_build(settings{}, {});
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    QApplication::processEvents();
    return window;
}

int print_geometry() {
    auto window = unseen_window();
    std::printf("zanoki_window 0 0 %d %d\n", window->width(), window->height());
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (child->objectName().isEmpty() || child->objectName().startsWith("qt_"))
            continue;
        const QPoint at = child->mapTo(window.get(), QPoint(0, 0));
        std::printf("%s %d %d %d %d\n", child->objectName().toUtf8().constData(), at.x(), at.y(),
                    child->width(), child->height());
    }
    return 0;
}

// Pixels darker than the greys of a button's frame and of a disabled text, inside r.
int dark_pixels(const QImage& shot, const QRect& r) {
    int dark = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (shot.valid(x, y) && qGray(shot.pixel(x, y)) < 90)
                ++dark;
    return dark;
}

int shoot(const char* file, int x, int y) {
    auto window = unseen_window();
    const QImage shot = QApplication::primaryScreen()
                            ->grabWindow(0, x, y, window->width(), window->height())
                            .toImage();
    if (!shot.save(QString::fromLocal8Bit(file)))
        return 1;
    for (const char* name : job_buttons) {
        auto* button = window->findChild<QPushButton*>(name);
        const QRect inside =
            QRect(button->mapTo(window.get(), QPoint(0, 0)), button->size()).adjusted(4, 4, -4, -4);
        std::printf("%s %s\n", name, dark_pixels(shot, inside) > 20 ? "enabled" : "disabled");
    }
    return 0;
}

int count_glyph_columns(const char* file, const QRect& r) {
    const QImage shot(QString::fromLocal8Bit(file));
    if (shot.isNull())
        return 1;
    QSet<QByteArray> columns;
    for (int x = r.left(); x <= r.right(); ++x) {
        QByteArray column(r.height(), '\0');
        for (int y = r.top(); y <= r.bottom(); ++y)
            column[y - r.top()] = shot.valid(x, y) && qGray(shot.pixel(x, y)) < 90 ? '1' : '0';
        if (column.contains('1'))
            columns.insert(column);
    }
    std::printf("%lld\n", static_cast<long long>(columns.size()));
    return 0;
}

int print_dark_bands(const char* file, const QRect& r) {
    const QImage shot(QString::fromLocal8Bit(file));
    if (shot.isNull())
        return 1;
    auto row_is_dark = [&](int y) {
        for (int x = r.left(); x <= r.right(); ++x)
            if (shot.valid(x, y) && qGray(shot.pixel(x, y)) < 90)
                return true;
        return false;
    };
    for (int y = r.top(); y <= r.bottom(); ++y) {
        if (!row_is_dark(y))
            continue;
        const int top = y;
        while (y + 1 <= r.bottom() && row_is_dark(y + 1))
            ++y;
        std::printf("%d %d\n", top, y);
    }
    return 0;
}

int ask_to_close(unsigned long window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return a;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window);
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    // A round trip before leaving: the X server may drop the requests of a client that
    // disconnects before it has read them, and the close request with them.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "close") == 0)
        return ask_to_close(std::stoul(argv[2]));
    QApplication app(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "geometry") == 0)
        return print_geometry();
    if (argc >= 7 && std::strcmp(argv[1], "glyphs") == 0)
        return count_glyph_columns(argv[2], QRect(std::atoi(argv[3]), std::atoi(argv[4]),
                                                  std::atoi(argv[5]), std::atoi(argv[6])));
    if (argc >= 7 && std::strcmp(argv[1], "bands") == 0)
        return print_dark_bands(argv[2], QRect(std::atoi(argv[3]), std::atoi(argv[4]),
                                               std::atoi(argv[5]), std::atoi(argv[6])));
    if (argc >= 5 && std::strcmp(argv[1], "shot") == 0)
        return shoot(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    std::fprintf(
        stderr,
        "usage: e2e_driver geometry | shot FILE X Y | close WINDOW | glyphs FILE X Y W H | "
        "bands FILE X Y W H\n");
    return 2;
}
