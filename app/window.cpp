#include "app/window.h"

#include "app/notice_tray.h"
#include "app/notify_dialog.h"
#include "base/config.h"
#include "base/ui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <QtMath>

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace {

// The labelled frames that hold the job buttons, top to bottom, and the padding between
// their buttons.
struct button_frame {
    const char* title;
    int padding;
};
constexpr button_frame button_frames[] = {{"サイトログイン", 0}, {"メルカリ", 3}};

// The four job buttons, each in its frame in this order: its object name, its text, and
// what it starts, the login check (no job) or a job of its mode.
struct job_button {
    const char* name;
    const char* text;
    std::size_t frame; // in button_frames
    std::optional<job_mode> job;
};
constexpr job_button job_buttons[] = {
    {"mcheckButton", "メルカリログインチェック", 0, std::nullopt},
    {"chromesaveButton", "ログイン情報保存(ブラウザ環境バックアップ)", 0, job_mode::chromesave},
    {"mcrecsvButton", "自動出品用CSV生成・差分取得", 1, job_mode::crecsv},
    {"mroopstartButton", "自動出品ループ処理開始", 1, job_mode::auto_shuppin},
};

// Rows of text that the status line always has room for: the longest messages the tool
// shows, the browser's start failures, have four lines.
constexpr int status_rows = 4;

// A width for text laid out on one row whatever its length (Qt's text layout keeps
// widths in 26 bits).
constexpr int unbounded_width = 1 << 20;

QString qs(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QLabel* make_label(const char* name, const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The rows that text takes at width: each line of it wrapped at word boundaries, or
// anywhere in a run of Japanese, which has no spaces.
QStringList wrapped_rows(const QString& text, const QFont& font, int width) {
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList rows;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(line, font);
        layout.setTextOption(wrap);
        layout.beginLayout();
        const qsizetype before = rows.size();
        for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
            row.setLineWidth(width);
            rows << line.mid(row.textStart(), row.textLength());
        }
        layout.endLayout();
        if (rows.size() == before)
            rows << QString(); // an empty line still takes its row
    }
    return rows;
}

// The height of one row of text in font. Japanese comes from a fallback font whose rows
// are taller than those of the font itself.
int row_height(const QFont& font) {
    QTextLayout layout(QStringLiteral("ザノキ [エラー] Ag"), font);
    layout.beginLayout();
    QTextLine row = layout.createLine();
    row.setLineWidth(unbounded_width);
    layout.endLayout();
    return qCeil(std::max<qreal>(row.height(), QFontMetrics(font).lineSpacing()));
}

// The latest messages the status line keeps for its list.
constexpr std::size_t recent_kept = 50;

// The status line: always status_rows rows high, so that nothing below it ever moves,
// whatever the message. A message that needs more rows ends in "…" on the last one; the
// whole of it shows on hover, and a click lists the latest messages, newest first. Until
// the window is first laid out its width is unknown, and only the message's own line
// breaks count.
class status_line : public QLabel {
    Q_OBJECT
  public:
    explicit status_line(QWidget* parent) : QLabel(parent) {
        setObjectName("lbl_info");
        setTextFormat(Qt::PlainText);
        setStyleSheet("QLabel { color: white; background-color: black; }");
        setContentsMargins(3, 1, 3, 1); // a row holds its own space above and below
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        ensurePolished();
        setFixedHeight(status_rows * row_height(font()) + contentsMargins().top() +
                       contentsMargins().bottom());
        setCursor(Qt::PointingHandCursor);
        show_message(QStringLiteral("infomation..."));
    }

    void show_message(const QString& message) {
        message_ = message;
        setText(fitted());
        setToolTip(message);
    }

    void remember(const QString& message) {
        recent_.push_front(message);
        if (recent_.size() > recent_kept)
            recent_.pop_back();
    }

    // The latest messages under the status line, newest first, gone at the next click.
    void show_recent() {
        auto* list = new QListWidget(this);
        list->setObjectName("recentMessages");
        list->setWindowFlags(Qt::Popup);
        list->setAttribute(Qt::WA_DeleteOnClose);
        list->setWordWrap(true);
        for (const QString& message : recent_)
            list->addItem(message);
        if (recent_.empty())
            list->addItem(QStringLiteral("まだメッセージはありません"));
        list->resize(width(), 220);
        list->move(mapToGlobal(QPoint(0, height())));
        list->show();
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            show_recent();
        QLabel::mousePressEvent(event);
    }

    // The layout gives the label its width in a resize event, the first one included.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        laid_out_ = true;
        setText(fitted());
    }

  private:
    QString fitted() const {
        const int width = laid_out_ ? contentsRect().width() : unbounded_width;
        QStringList rows = wrapped_rows(message_, font(), width);
        if (rows.size() <= status_rows)
            return rows.join(QLatin1Char('\n'));
        rows.resize(status_rows);
        rows.last() = fontMetrics().elidedText(rows.last() + QChar(0x2026), Qt::ElideRight, width);
        return rows.join(QLatin1Char('\n'));
    }

    QString message_;
    std::deque<QString> recent_;
    bool laid_out_ = false;
};

// What the bridge asked of the window and the window has not yet taken: the latest
// status text, button state and title. Any thread leaves its request here under the
// mutex, so the texts cross threads only through it.
struct window_requests {
    std::mutex mutex;
    std::optional<std::string> status;
    std::optional<bool> buttons_enabled;
    std::optional<std::string> title;
    std::vector<std::string> recent; // lasting messages, oldest first
};

// Carries the bridge's calls from any thread to the window shown now: the request is
// left in requests, and take_requests, queued to the bridge from any other thread, shows
// it on the GUI thread. The bridge belongs to the application and so outlives every
// window: a job never touches a widget or waits for one, and what is taken after the
// window has gone goes nowhere. The queued call names its slot, so that only Qt's own
// code touches the call it carries across the threads.
class window_bridge : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    void remember(const std::string& text) {
        {
            std::lock_guard lock(requests.mutex);
            requests.recent.push_back(text);
            if (requests.recent.size() > recent_kept)
                requests.recent.erase(requests.recent.begin());
        }
        queue_take_requests();
    }

    template <class T> void request(std::optional<T> window_requests::*what, T value) {
        {
            std::lock_guard lock(requests.mutex);
            requests.*what = std::move(value);
        }
        queue_take_requests();
    }

    // Runs take_requests on the GUI thread: at once there, queued from any other thread.
    // Everything Qt does to carry the queued call happens below this function, which
    // tests/tsan.supp names for that reason.
    void queue_take_requests() { QMetaObject::invokeMethod(this, "take_requests"); }

    QPointer<QWidget> window; // the GUI thread's alone
    window_requests requests;

  public slots:
    void take_requests();
};

window_bridge* the_bridge() {
    static QPointer<window_bridge> bridge;
    if (!bridge)
        bridge = new window_bridge(qApp);
    return bridge;
}

// The setting fields, one row each from the table of settings: every edit stores the
// field's text where the job thread reads it.
QFrame* build_field_frame(const settings& s, QWidget* parent) {
    auto* frame = new QFrame(parent);
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(6); // 3 pixels around every cell
    grid->addWidget(new status_line(frame), 0, 0, 1, 4);

    int r = 1;
    for (const setting_field& each : setting_fields) {
        grid->addWidget(make_label(each.label_name, each.label, frame), r, 0, Qt::AlignLeft);
        auto* field = new QLineEdit(qs(s.*each.value), frame);
        field->setObjectName(each.name);
        ui_field_store(each.value, s.*each.value);
        QObject::connect(
            field, &QLineEdit::textChanged, field,
            [key = each.value](const QString& text) { ui_field_store(key, text.toStdString()); });
        grid->addWidget(field, r, 1, 1, 3);
        ++r;
    }
    return frame;
}

QPushButton* make_button(const char* name, const char* text, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 32);
    return button;
}

QGroupBox* build_button_frame(std::size_t frame, QWidget* parent) {
    auto* box = new QGroupBox(QString::fromUtf8(button_frames[frame].title), parent);
    box->setStyleSheet("QGroupBox::title { color: #4b0082; }");
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(button_frames[frame].padding * 2);
    int row = 0;
    for (const job_button& b : job_buttons)
        if (b.frame == frame)
            grid->addWidget(make_button(b.name, b.text, box), row++, 0);
    return box;
}

// The link to the product page: a left click opens it in the default web browser.
QLabel* build_link(QWidget* parent) {
    auto* link = new QLabel(parent);
    link->setObjectName("lbl");
    link->setTextFormat(Qt::RichText);
    link->setText(QString("<a href=\"%1\" style=\"color: blue; text-decoration: none;\">%2</a>")
                      .arg(qs(glb_product_url).toHtmlEscaped(),
                           QString::fromUtf8("ザノキの使い方や更新情報はこちら")));
    link->setStyleSheet("QLabel { padding: 8px; }");
    link->setCursor(Qt::PointingHandCursor);
    return link;
}

// The small links at the bottom left (the report, the phone settings), beside the
// version label, so that nothing above them moves. A flat button that looks like a link, so that it
// takes the keyboard's focus and a click like the buttons above it.
QPushButton* build_small_link(const char* name, const char* text, QWidget* parent) {
    auto* link = new QPushButton(QString::fromUtf8(text), parent);
    link->setObjectName(name);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet("QPushButton { color: blue; text-decoration: underline; border: none;"
                        " padding: 3px; }");
    return link;
}

// Shows in the window what was asked of it since the last time.
void window_bridge::take_requests() {
    std::optional<std::string> status, title;
    std::optional<bool> buttons_enabled;
    std::vector<std::string> recent;
    {
        std::lock_guard lock(requests.mutex);
        recent = std::exchange(requests.recent, {});
        status = std::exchange(requests.status, std::nullopt);
        buttons_enabled = std::exchange(requests.buttons_enabled, std::nullopt);
        title = std::exchange(requests.title, std::nullopt);
    }
    if (!window)
        return;
    for (const std::string& text : recent)
        window->findChild<status_line*>()->remember(qs(text));
    if (status)
        window->findChild<status_line*>()->show_message(qs(*status));
    if (buttons_enabled)
        for (const job_button& b : job_buttons)
            window->findChild<QPushButton*>(b.name)->setEnabled(*buttons_enabled);
    if (title)
        window->setWindowTitle(qs(*title));
}

// Points the bridge at window: a request reaches it at once on its own thread, and
// queued from any other.
void install_bridge(QWidget* window) {
    window_bridge* bridge = the_bridge();
    bridge->window = window;
    ui_install({
        .set_status =
            [bridge](const std::string& text) { bridge->request(&window_requests::status, text); },
        .set_buttons_enabled =
            [bridge](bool enabled) { bridge->request(&window_requests::buttons_enabled, enabled); },
        .set_title =
            [bridge](const std::string& title) { bridge->request(&window_requests::title, title); },
    });
    ui_install_recent([bridge](const std::string& text) { bridge->remember(text); });
}

void bind_buttons(QWidget* window, const window_commands& commands) {
    auto bind = [window](const char* name, std::function<void()> command) {
        auto* button = window->findChild<QPushButton*>(name);
        QObject::connect(button, &QPushButton::clicked, window, [command] {
            if (command)
                command();
        });
    };
    for (const job_button& b : job_buttons) {
        if (!b.job) {
            bind(b.name, commands.mercari_check);
            continue;
        }
        bind(b.name, [auto_command = commands.mercari_auto, mode = *b.job] {
            if (auto_command)
                auto_command(mode);
        });
    }
}

} // namespace

std::unique_ptr<QWidget> window_build(const settings& s, window_commands commands) {
    auto window = std::make_unique<QWidget>();
    window->setObjectName("zanoki_window");
    window->setWindowTitle(qs(win_title_default));
    window->resize(380, 480);

    auto* outer = new QFrame(window.get());
    auto* stack = new QVBoxLayout(outer);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(build_field_frame(s, outer));
    for (std::size_t frame = 0; frame < std::size(button_frames); ++frame)
        stack->addWidget(build_button_frame(frame, outer));

    auto* link = build_link(window.get());
    auto* version = make_label("lbl_ver", "", window.get());
    version->setText(qs(glb_version_text));

    auto* page = new QVBoxLayout(window.get());
    page->setContentsMargins(6, 6, 3, 3);
    page->addWidget(outer);
    // The phone settings' link at the right of the product link's row, which stays
    // centred: the bottom row's links and the version label take its whole width, and a
    // row of its own would make the window taller.
    auto* notify = build_small_link("notifyButton", "通知設定", window.get());
    auto* link_row = new QGridLayout;
    link_row->addWidget(link, 0, 0, Qt::AlignHCenter);
    link_row->addWidget(notify, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    page->addLayout(link_row);
    page->addStretch(1);
    auto* bottom = new QHBoxLayout;
    auto* report = build_small_link("reportButton", "レポートを開く", window.get());
    bottom->addWidget(report, 0, Qt::AlignLeft | Qt::AlignBottom);
    auto* site_check = build_small_link("siteCheckButton", "ページ構成チェック", window.get());
    bottom->addWidget(site_check, 0, Qt::AlignLeft | Qt::AlignBottom);
    bottom->addStretch(1);
    bottom->addWidget(version, 0, Qt::AlignRight | Qt::AlignBottom);
    page->addLayout(bottom);
    version->setContentsMargins(3, 3, 3, 3);
    QObject::connect(report, &QPushButton::clicked, window.get(), [open = commands.open_report] {
        if (open)
            open();
    });

    QObject::connect(notify, &QPushButton::clicked, window.get(), [place = window.get(), commands] {
        notify_dialog_open(place, {.saved = commands.notify_saved, .test = commands.notify_test});
    });

    QObject::connect(site_check, &QPushButton::clicked, window.get(),
                     [check = commands.site_check] {
                         if (check)
                             check();
                     });

    QObject::connect(link, &QLabel::linkActivated, window.get(),
                     [] { link_open(glb_product_url); });
    bind_buttons(window.get(), commands);
    install_bridge(window.get());
    notice_tray_install(window.get());
    return window;
}

void link_open(const std::string& url) {
    QDesktopServices::openUrl(QUrl(qs(url)));
}

#include "window.moc"
