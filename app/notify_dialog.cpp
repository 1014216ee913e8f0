#include "app/notify_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString qs(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The settings as the dialog's fields hold them now.
notify_settings typed(QDialog* dialog) {
    notify_settings s;
    for (const notify_key& key : notify_keys)
        s.*key.value = dialog->findChild<QLineEdit*>(key.name)->text().trimmed().toStdString();
    return s;
}

void show_outcome(QDialog* dialog, const QString& text) {
    dialog->findChild<QLabel*>("notifyOutcome")->setText(text);
}

} // namespace

void notify_dialog_open(QWidget* parent, const notify_dialog_commands& commands) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName("notifyDialog");
    dialog->setWindowTitle(QStringLiteral("通知設定"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* page = new QVBoxLayout(dialog);
    auto* intro = new QLabel(QStringLiteral("スマホに通知する送り先を設定します(使うものだけ)。\n"
                                            "設定はzanoki_datas/notify.txtに保存されます。"),
                             dialog);
    page->addWidget(intro);
    auto* form = new QFormLayout;
    const notify_settings s = notify_settings_read();
    for (const notify_key& key : notify_keys) {
        auto* field = new QLineEdit(qs(s.*key.value), dialog);
        field->setObjectName(key.name);
        field->setMinimumWidth(280);
        // A secret is shown masked; it is read back from the file, never shown.
        if (key.secret)
            field->setEchoMode(QLineEdit::Password);
        form->addRow(QString::fromUtf8(key.label), field);
    }
    page->addLayout(form);
    auto* outcome = new QLabel(dialog);
    outcome->setObjectName("notifyOutcome");
    outcome->setTextFormat(Qt::PlainText);
    outcome->setWordWrap(true);
    page->addWidget(outcome);
    auto* buttons = new QHBoxLayout;
    auto* test = new QPushButton(QStringLiteral("テスト送信"), dialog);
    test->setObjectName("notifyTestButton");
    auto* save = new QPushButton(QStringLiteral("保存"), dialog);
    save->setObjectName("notifySaveButton");
    auto* close = new QPushButton(QStringLiteral("閉じる"), dialog);
    buttons->addWidget(test);
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(close);
    page->addLayout(buttons);

    QObject::connect(save, &QPushButton::clicked, dialog, [dialog, saved = commands.saved] {
        if (!notify_settings_write(typed(dialog))) {
            show_outcome(dialog, QStringLiteral("notify.txtを保存できませんでした"));
            return;
        }
        show_outcome(dialog, QStringLiteral("保存しました"));
        if (saved)
            saved();
    });
    QObject::connect(test, &QPushButton::clicked, dialog, [dialog, send = commands.test] {
        if (!send)
            return;
        show_outcome(dialog, QStringLiteral("送信中…"));
        // The outcome comes from the sending thread: queued to the dialog, if still open.
        send(typed(dialog), [place = QPointer<QDialog>(dialog)](const std::string& text) {
            QMetaObject::invokeMethod(
                qApp,
                [place, shown = qs(text)] {
                    if (place)
                        show_outcome(place.data(), shown);
                },
                Qt::QueuedConnection);
        });
    });
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    dialog->show();
}
