#include "app/window.h"

#include "base/config.h"
#include "base/job_end.h"
#include "base/ui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <future>

namespace {

const char* const job_button_names[] = {"mcheckButton", "chromesaveButton", "mcrecsvButton",
                                        "mroopstartButton"};

QString qs(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QLabel* make_label(const char* name, const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFrame* build_field_frame(const settings& s, QWidget* parent) {
    auto* frame = new QFrame(parent);
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(6); // 3 pixels around every cell

    auto* info = make_label("lbl_info", "infomation...", frame);
    info->setStyleSheet("QLabel { color: white; background-color: black; padding: 3px; }");
    info->setWordWrap(true);
    grid->addWidget(info, 0, 0, 1, 4);

    struct row {
        const char *label_name, *label_text, *field_name;
        const std::string& value;
    };
    const row rows[] = {
        {"lbl_nspan", "ループ処理間隔(秒)", "txt_nspan", s.nspan},
        {"lbl_nyuragi", "ループ処理間隔のゆらぎ(秒)", "txt_nyuragi", s.nyuragi},
        {"lbl_rstoph", "ループ処理しない時間帯", "txt_roop_stoph", s.roop_stoph},
        {"lbl_sspan", "出品間隔(秒)", "txt_sspan", s.sspan},
        {"lbl_smax", "1日の出品上限数", "txt_smax", s.smax},
    };
    int r = 1;
    for (const row& each : rows) {
        grid->addWidget(make_label(each.label_name, each.label_text, frame), r, 0, Qt::AlignLeft);
        auto* field = new QLineEdit(qs(each.value), frame);
        field->setObjectName(each.field_name);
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

QGroupBox* build_button_frame(const char* title, const char* names[2], const char* texts[2],
                              int padding, QWidget* parent) {
    auto* box = new QGroupBox(QString::fromUtf8(title), parent);
    box->setStyleSheet("QGroupBox::title { color: #4b0082; }");
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(padding * 2);
    for (int i = 0; i < 2; ++i)
        grid->addWidget(make_button(names[i], texts[i], box), i, 0);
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

// Runs f on the GUI thread: at once when called there, queued otherwise.
template <class F> void on_gui_thread(QWidget* window, F f) {
    if (QThread::currentThread() == window->thread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(window, std::move(f), Qt::QueuedConnection);
}

// Reads a field's text from the job thread: the GUI thread answers, the job waits,
// and a window that closes meanwhile ends the job instead of leaving it waiting.
std::string read_field(QPointer<QWidget> window, const std::string& field) {
    auto read = [window, field] {
        auto* edit = window ? window->findChild<QLineEdit*>(qs(field)) : nullptr;
        return edit ? edit->text().toStdString() : std::string();
    };
    if (window && QThread::currentThread() == window->thread())
        return read();
    auto answer = std::make_shared<std::promise<std::string>>();
    auto future = answer->get_future();
    QMetaObject::invokeMethod(
        window, [answer, read] { answer->set_value(read()); }, Qt::QueuedConnection);
    while (future.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        if (ui_closed() || !window)
            throw job_end{};
    return future.get();
}

void install_bridge(QWidget* built) {
    QPointer<QWidget> window(built);
    ui_install({
        .set_status =
            [window](const std::string& text) {
                if (window)
                    on_gui_thread(window, [window, text] {
                        if (auto* info = window ? window->findChild<QLabel*>("lbl_info") : nullptr)
                            info->setText(qs(text));
                    });
            },
        .field_text = [window](const std::string& field) { return read_field(window, field); },
        .set_buttons_enabled =
            [window](bool enabled) {
                if (window)
                    on_gui_thread(window, [window, enabled] {
                        for (const char* name : job_button_names)
                            if (auto* b = window ? window->findChild<QPushButton*>(name) : nullptr)
                                b->setEnabled(enabled);
                    });
            },
        .set_title =
            [window](const std::string& title) {
                if (window)
                    on_gui_thread(window, [window, title] {
                        if (window)
                            window->setWindowTitle(qs(title));
                    });
            },
    });
}

void bind_buttons(QWidget* window, const window_commands& commands) {
    auto bind = [window](const char* name, std::function<void()> command) {
        auto* button = window->findChild<QPushButton*>(name);
        QObject::connect(button, &QPushButton::clicked, window, [command] {
            if (command)
                command();
        });
    };
    bind("mcheckButton", commands.mercari_check);
    for (auto [name, mode] :
         {std::pair{"chromesaveButton", "chromesave"}, std::pair{"mcrecsvButton", "crecsv"},
          std::pair{"mroopstartButton", "auto_shuppin"}})
        bind(name, [auto_command = commands.mercari_auto, mode = std::string(mode)] {
            if (auto_command)
                auto_command(mode);
        });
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
    const char* login_names[] = {"mcheckButton", "chromesaveButton"};
    const char* login_texts[] = {"メルカリログインチェック",
                                 "ログイン情報保存(ブラウザ環境バックアップ)"};
    stack->addWidget(build_button_frame("サイトログイン", login_names, login_texts, 0, outer));
    const char* market_names[] = {"mcrecsvButton", "mroopstartButton"};
    const char* market_texts[] = {"自動出品用CSV生成・差分取得", "自動出品ループ処理開始"};
    stack->addWidget(build_button_frame("メルカリ", market_names, market_texts, 3, outer));

    auto* link = build_link(window.get());
    auto* version = make_label("lbl_ver", "", window.get());
    version->setText(qs(glb_version_text));

    auto* page = new QVBoxLayout(window.get());
    page->setContentsMargins(6, 6, 3, 3);
    page->addWidget(outer);
    page->addWidget(link, 0, Qt::AlignHCenter);
    page->addStretch(1);
    page->addWidget(version, 0, Qt::AlignRight | Qt::AlignBottom);
    version->setContentsMargins(3, 3, 3, 3);

    QObject::connect(link, &QLabel::linkActivated, window.get(),
                     [] { link_open(glb_product_url); });
    bind_buttons(window.get(), commands);
    install_bridge(window.get());
    return window;
}

void link_open(const std::string& url) {
    QDesktopServices::openUrl(QUrl(qs(url)));
}
