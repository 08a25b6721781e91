#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "news/NntpReplyReader.h"
#include "news/WatchList.h"
#include "platform/Timing.h"

namespace kestrel {

class LogSink;
class SocketChannel;
class WatchListFile;
struct GroupEntry;
struct NewsCheckState;

// One news check over an open channel: the greeting ("200" or "201"), MODE READER (its
// answer only logged), one GROUP per group of the watch list (each group once, up to the
// newsgroup limit), the rewrite of the list when a group has grown or its server has
// renumbered it, QUIT. Fills the state's entries and new names and moves its status
// to 2 once the greeting is accepted; the caller sets it back to 0. Every command and reply
// goes to the event log.
class NewsCheckDialogue {
public:
    NewsCheckDialogue(SocketChannel& channel, LogSink& log, NewsCheckState& state,
                      const Timing& timing);

    // The report for the frame: the new groups' names, each followed by one blank, in the
    // order found. Nothing when no group is new, after a failure or after a stop.
    std::optional<std::string> Run(const std::string& listPath);

    // A step between the greeting and the first command (the upgrade to TLS); false ends the
    // check there, with nothing sent.
    void SetBeforeFirstCommand(std::function<bool()> step) {
        m_beforeFirstCommand = std::move(step);
    }

private:
    // Broken: the asking ended early on a reply missing, cut or out of place (logged); what
    // was learned before stays, and the check goes on as after the last group.
    enum class Step { Ok, Failed, Stopped, Broken };

    Step AskGroups(std::string_view head, std::size_t& newCount,
                   std::vector<WatchList::Line>& lines, bool& changed);
    // Learn what the reply to group's GROUP says; false when the reply is no answer to it.
    bool TakeGroupReply(const WatchList::Group& group, GroupEntry& entry, std::size_t& newCount,
                        bool& changed);
    // Log, once for the life of the window, that a group's number cannot be read.
    void LogUnreadable(const std::string& name, std::string_view text);
    Step Fail(const std::string& text);
    Step Stop();
    bool Closing() const;
    void Log(std::string_view text);

    SocketChannel& m_channel;
    LogSink& m_log;
    NewsCheckState& m_state;
    Timing m_timing;
    NntpReplyReader m_reader;
    std::function<bool()> m_beforeFirstCommand;
};

}  // namespace kestrel
