#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>

#include "mail/MailCheckWnd.h"
#include "mail/PopCheckDialogue.h"
#include "net/WorkerContext.h"
#include "platform/Timing.h"

namespace kestrel {

class SeenMailStore;

// The hidden "PopCheck Window": counts the unread mail on the POP3 server every interval and
// posts the count to the main frame.
class CPopCheckWnd final : public MailCheckWnd {
public:
    // seen keeps the mail already read for servers without LAST; the popups mark it when they
    // start the mail reader (none given: the program directory's file, unmarked).
    explicit CPopCheckWnd(const WorkerContext& context, std::function<bool()> noticeOpen = {},
                          QObject* parent = nullptr, const Timing& timing = ProgramTiming(),
                          std::shared_ptr<SeenMailStore> seen = {});
    ~CPopCheckWnd() override;

private:
    bool AccountFits(const std::string& user, const std::string& password) const override;
    PeriodicCheck::Dialogue MakeDialogue() override;

    std::shared_ptr<SeenMailStore> m_seen;
    // The unread mail the notices have told of; used by the checks' workers, one at a time.
    NoticedMail m_noticed;
};

}  // namespace kestrel
