#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/NewMail.h"
#include "ui/NoticePresenter.h"

namespace kestrel::test {

// Records the popups the frame opens; each returns at once, as if closed.
class RecordingNoticePresenter final : public NoticePresenter {
public:
    struct Shown {
        char kind;  // 'B' news and mail, 'N' news, 'M' mail
        std::string groups;
        std::string mailText;
        std::vector<NewMailItem> mail;  // the list handed to the popup; empty for none
        bool listed = false;            // a list was handed at all
    };
    void ShowNewsAndMail(const std::string& g, const std::string& m,
                         const NewMailList* mail) override {
        shown.push_back({'B', g, m, mail ? mail->newest : std::vector<NewMailItem>{}, !!mail});
    }
    void ShowNews(const std::string& g) override { shown.push_back({'N', g, {}, {}, false}); }
    void ShowMail(const std::string& m, const NewMailList* mail) override {
        shown.push_back({'M', {}, m, mail ? mail->newest : std::vector<NewMailItem>{}, !!mail});
    }
    void LaunchMailReader() override { ++mailReaderStarts; }
    std::vector<Shown> shown;
    int mailReaderStarts = 0;
};

class RecordingSoundPlayer final : public SoundPlayer {
public:
    void Play(const std::string& file) override { played.push_back(file); }
    std::vector<std::string> played;
};

}  // namespace kestrel::test
