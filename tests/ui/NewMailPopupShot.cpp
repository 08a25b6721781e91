// Draws the mail popups with a list of new mail as the program shows them, for looking at:
// new_mail_popup_shot <out-dir> writes mail.png and newsmail.png there. Run it on a real
// display (Xvfb) to see the fonts the desktop has.

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QPixmap>

#include <cstdio>

#include "platform/NewMail.h"
#include "res/Cp932.h"
#include "tests/fakes/FakeReaderLauncher.h"
#include "ui/CMailNoticeDlg.h"
#include "ui/CNewsMailNoticeDlg.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: new_mail_popup_shot <out-dir>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QDateTime now = QDateTime::currentDateTime();
    kestrel::NewMailList mail;
    const char* const rows[][2] = {
        {"山田 太郎", "来週の定例会議の議題について(資料を添付しました、ご確認ください)"},
        {"suzuki@example.co.jp", "Re: 見積書の件"},
        {"佐藤 花子", "【至急】サーバ停止のお知らせ"},
        {"経理部", "経費精算の締め切り"},
        {"田中", "昼食"},
        {"高橋", "出張報告"},
        {"伊藤", "議事録"},
    };
    int minutesAgo = 3;
    for (const auto& row : rows) {
        mail.newest.push_back(
            {QString::fromUtf8(row[0]), QString::fromUtf8(row[1]), now.addSecs(-60 * minutesAgo)});
        minutesAgo *= 7;
    }
    mail.more = 1;
    const std::string text =
        kestrel::utf8ToCp932("新しいメールを受信しました\n(未読メールは8件です)");

    kestrel::test::FakeReaderLauncher launcher;
    kestrel::CMailNoticeDlg single(launcher);
    single.SetMailText(text);
    single.SetNewMail(mail, now);
    single.show();
    kestrel::CNewsMailNoticeDlg both(launcher);
    both.SetNewGroups("fj.comp.lang.c++ fj.jokes ");
    both.SetMailText(text);
    both.SetNewMail(mail, now);
    both.show();
    app.processEvents();
    bool ok = single.grab().save(out.filePath(QStringLiteral("mail.png")));
    ok = both.grab().save(out.filePath(QStringLiteral("newsmail.png"))) && ok;
    return ok ? 0 : 1;
}
