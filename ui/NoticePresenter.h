#pragma once

#include <string>

namespace kestrel {

struct NewMailList;

// Runs one of the three notification popups modally; returns when it has closed. Texts are
// CP932; mail, where not null, is listed under the mail popup's text. The frame uses the real
// dialogs; tests record the calls.
class NoticePresenter {
public:
    virtual ~NoticePresenter() = default;
    virtual void ShowNewsAndMail(const std::string& groups, const std::string& mailText,
                                 const NewMailList* mail) = 0;
    virtual void ShowNews(const std::string& groups) = 0;
    virtual void ShowMail(const std::string& mailText, const NewMailList* mail) = 0;
    // Starts the mail reader as the popups' "メールを受信する" does, with no popup open (the
    // desktop's notice offers the same).
    virtual void LaunchMailReader() = 0;
};

// Plays the notification sound once, asynchronously.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void Play(const std::string& file) = 0;  // CP932 path
};

}  // namespace kestrel
