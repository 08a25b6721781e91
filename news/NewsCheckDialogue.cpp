/*
 * Runs one news check step by step over a channel that is already connected. Run reads the
 * greeting, lets the optional before-first-command step secure the channel and sends MODE READER.
 * AskGroups then sends one GROUP per usable watch-list line, and TakeGroupReply turns each reply
 * into an entry and, if the group grew, a new name. Entries stand index for index with the lines
 * read, so the locked list file can be rewritten from them while unread bytes are kept. The
 * closing flag is tested between steps, and the reader tests it while it waits.
 */
#include "news/NewsCheckDialogue.h"

#include <algorithm>
#include <cstring>

#include "net/EventLog.h"
#include "net/LogText.h"
#include "net/SocketChannel.h"
#include "news/NewsCheckState.h"
#include "news/NntpReply.h"
#include "news/WatchList.h"
#include "news/WatchListFile.h"
#include "res/Cp932.h"
#include "res/Text.h"
#include "res/TextsNews.h"

namespace kestrel {

NewsCheckDialogue::NewsCheckDialogue(SocketChannel& channel, LogSink& log, NewsCheckState& state,
                                     const Timing& timing)
    : m_channel(channel), m_log(log), m_state(state), m_timing(timing) {}

void NewsCheckDialogue::Log(std::string_view text) {
    m_log.PostLog(text);
}

// Any nonzero value asks the check to end at its next test.
bool NewsCheckDialogue::Closing() const {
    return m_state.closing.load() != 0;
}

// Logs the cause first, then the line saying the socket is given up, so the two stand in that
// order in the event log.
NewsCheckDialogue::Step NewsCheckDialogue::Fail(const std::string& text) {
    Log(text);
    Log(sjis(txt::kNntpSocketDelete));
    return Step::Failed;
}

NewsCheckDialogue::Step NewsCheckDialogue::Stop() {
    Log(sjis(txt::kNntpSocketDeleteAtProcessing));
    return Step::Stopped;
}

std::optional<std::string> NewsCheckDialogue::Run(const std::string& listPath) {
    if (Closing()) return std::nullopt;

    // Stopped when closing was set during the wait; Nothing when not one byte came within the
    // slices of timing.
    const auto greeting = m_reader.Read(m_channel, m_state.closing, m_timing);
    if (greeting.outcome == NntpReplyReader::Outcome::Stopped) {
        Stop();
        return std::nullopt;
    }
    if (greeting.outcome == NntpReplyReader::Outcome::Nothing) {
        Fail(FillNumbers(sjis(txt::kNntpErrorFormat), greeting.lastRead, greeting.lastError));
        return std::nullopt;
    }
    // Only a 200 or 201 greeting lets the check go on; any other reply ends it before a command is
    // sent.
    if (!nntp::IsReady(m_reader.Text())) {
        Fail(sjis(txt::kNntpNotReady));
        return std::nullopt;
    }
    // Only the socket line is logged here; no command has been sent on the channel yet.
    if (m_beforeFirstCommand && !m_beforeFirstCommand()) {
        Log(sjis(txt::kNntpSocketDelete));
        return std::nullopt;
    }

    m_state.status = 2;

    // Whatever the answer, the groups are asked next: a server without reader mode has
    // already been serving readers.
    const std::string modeReader = txt::kNntpModeReader;
    Log(modeReader);
    // A failed Send ends the check, logging -1 as the read result beside the channel's error.
    if (m_channel.Send(modeReader.data(), static_cast<int>(modeReader.size())) == -1) {
        Fail(FillNumbers(sjis(txt::kNntpErrorFormat), -1, m_channel.GetLastError()));
        return std::nullopt;
    }
    const auto mode = m_reader.Read(m_channel, m_state.closing, m_timing);
    if (mode.outcome == NntpReplyReader::Outcome::Stopped) {
        Stop();
        return std::nullopt;
    }
    if (mode.outcome == NntpReplyReader::Outcome::Nothing) {
        Fail(FillNumbers(sjis(txt::kNntpErrorFormat), mode.lastRead, mode.lastError));
        return std::nullopt;
    }
    Log(m_reader.Text());

    // Built before the open so that a failed open and a failed rewrite log the same line naming
    // the path.
    const std::string cannotOpen =
        FillText(sjis(txt::kNewsListCannotOpenFormat), {utf8ToCp932(listPath)});
    // Held open, and so locked, until the rewrite is done: nothing that honours the lock can
    // change the list between the reading and the writing.
    WatchListFile list;
    if (!list.Open(listPath)) {
        Log(cannotOpen);
        return std::nullopt;
    }

    std::size_t newCount = 0;
    std::vector<WatchList::Line> lines;
    bool changed = false;
    const Step asked = AskGroups(list.Head(), newCount, lines, changed);
    // Broken is let through on purpose: the groups learned before the break are still written back
    // and reported.
    if (asked == Step::Failed || asked == Step::Stopped) return std::nullopt;
    if (Closing()) {
        Stop();
        return std::nullopt;
    }

    if (changed) {
        // Past the lines read, the file's bytes stay as they are.
        const std::size_t keepFrom = lines.empty() ? 0 : lines.back().offset + lines.back().size;
        const std::string head =
            WatchList::Rewritten(lines.data(), m_state.entries.data(), lines.size());
        if (!list.Rewrite(head, keepFrom)) {
            Log(cannotOpen);
            return std::nullopt;
        }
    }
    // Closed, and its lock released, before QUIT is sent, so the list is not held while the server
    // is told to end.
    list.Close();
    if (Closing()) {
        Stop();
        return std::nullopt;
    }

    const std::string quit = txt::kNntpQuit;
    Log(quit);
    // Nothing is read after QUIT; the report is already settled by this point.
    m_channel.Send(quit.data(), static_cast<int>(quit.size()));
    Log(sjis(txt::kNntpSocketDelete));

    // A check that ended well but found nothing new reports nothing, as a failure does.
    if (newCount == 0) return std::nullopt;
    std::string report;
    // For example, new groups "a.b" and "c.d" give "a.b c.d ". strnlen stops at 255 bytes, so a
    // row without a zero byte still ends inside its own space.
    for (std::size_t i = 0; i < newCount; ++i) {
        report.append(m_state.newNames[i],
                      strnlen(m_state.newNames[i], sizeof m_state.newNames[i] - 1));
        report.push_back(' ');
    }
    return report;
}

void NewsCheckDialogue::LogUnreadable(const std::string& name, std::string_view text) {
    // The list lives in the shared state, not in this dialogue, so a name told once stays untold
    // at later checks; the match is exact, case included.
    auto& logged = m_state.unreadableLogged;
    if (std::find(logged.begin(), logged.end(), name) != logged.end()) return;
    logged.push_back(name);
    Log(FillText(txt::kNewsNumberUnreadableFormat, {name, net::LogSafeText(text)}));
}

bool NewsCheckDialogue::TakeGroupReply(const WatchList::Group& group, GroupEntry& entry,
                                       std::size_t& newCount, bool& changed) {
    // Reads the reply Read took last; the group name is needed to tell apart a 211 for some other
    // group.
    const auto reply = nntp::ReadGroupReply(m_reader.Text(), group.name);
    // The entry stays empty, so the rewrite keeps this line as it was.
    if (reply.kind == nntp::GroupReply::Kind::NoAnswer) return false;
    // From here the entry is filled; a refused or unreadable group keeps the number it had.
    CopyField(entry.name, group.name);
    entry.last = group.last;
    if (reply.kind == nntp::GroupReply::Kind::Unreadable) {
        std::string_view text = m_reader.Text();
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        LogUnreadable(group.name, text);
    }
    if (reply.kind != nntp::GroupReply::Kind::Range) return true;
    // For example, last 100 and "211 5 96 105 name": 105 is above 100, so the group is new and its
    // line will hold 105. newCount stays below MAX_GROUPS because at most MAX_GROUPS groups are
    // asked, each once.
    if (nntp::HasNewArticles(reply, group.last)) {
        CopyField(m_state.newNames[newCount++], group.name);
        entry.last = reply.high;
        changed = true;
    } else if (reply.high < group.last) {
        // The server was rebuilt and numbers the group afresh: its next article is news.
        entry.last = reply.high;
        changed = true;
    }
    return true;
}

// lines: every line read, in file order, index for index with the entries; an entry left
// empty keeps its line's bytes at the rewrite.
NewsCheckDialogue::Step NewsCheckDialogue::AskGroups(std::string_view head, std::size_t& newCount,
                                                     std::vector<WatchList::Line>& lines,
                                                     bool& changed) {
    // Cleared at each check so that the previous check's entries and names never stand beside this
    // one's.
    m_state.entries.clear();
    std::memset(m_state.newNames, 0, sizeof m_state.newNames);

    // The groups asked so far: only these count toward the limit, each once.
    std::vector<std::string> asked;
    std::size_t offset = 0;
    while (const auto line = WatchList::ReadLine(head, offset)) {
        if (Closing()) return Stop();
        // Every line read gets an entry, usable or not, which keeps lines and entries index for
        // index.
        lines.push_back(*line);
        m_state.entries.emplace_back();
        offset = line->offset + line->size;

        const auto group = WatchList::ParseLine(*line);
        std::string command;
        // A line that is no group, or whose name is unfit for a command, is passed over; its empty
        // entry keeps its bytes.
        if (!group || !nntp::BuildGroupCommand(group->name, command)) continue;
        // Compared without ASCII case, so "Misc.Test" after "misc.test" is not asked twice and
        // takes no second place under the limit.
        const bool seen = std::any_of(asked.begin(), asked.end(), [&](const std::string& name) {
            return nntp::SameGroup(name, group->name);
        });
        if (seen) continue;
        // The first new group past the limit ends the asking. Its line has been read with an empty
        // entry; the lines after it are not read and stay as they are at the rewrite.
        if (asked.size() == static_cast<std::size_t>(MAX_GROUPS)) {
            // Told once, not at every check, until the list changes.
            if (m_state.beyondLimitLogged != group->name) {
                m_state.beyondLimitLogged = group->name;
                Log(FillText(sjis(txt::kNewsGroupLimitFormat),
                             {std::to_string(MAX_GROUPS), group->name}));
            }
            return Step::Ok;
        }
        asked.push_back(group->name);
        // A group whose number cannot be read still takes one place under the limit, but no GROUP
        // is sent for it.
        if (!group->numberRead) {
            const std::string_view text = line->text;
            // Only the text before a zero byte is logged.
            LogUnreadable(group->name, text.substr(0, text.find('\0')));
            continue;
        }

        Log(command);
        if (m_channel.Send(command.data(), static_cast<int>(command.size())) == -1) {
            return Fail(FillNumbers(sjis(txt::kNntpErrorFormat), -1, m_channel.GetLastError()));
        }
        const auto reply = m_reader.Read(m_channel, m_state.closing, m_timing);
        // Stopped comes from inside the wait; Nothing means no byte at all came.
        if (reply.outcome == NntpReplyReader::Outcome::Stopped) return Stop();
        if (reply.outcome == NntpReplyReader::Outcome::Nothing) {
            Log(FillNumbers(sjis(txt::kNntpErrorFormat), reply.lastRead, reply.lastError));
            return Step::Broken;
        }
        Log(net::LogSafeText(m_reader.Text()));
        // A reply cut off by the end of the wait has been logged as far as it came; the asking
        // then ends as Broken.
        if (reply.timedOut) {
            Log(FillNumbers(sjis(txt::kNntpErrorFormat), reply.lastRead, reply.lastError));
            return Step::Broken;
        }
        if (!TakeGroupReply(*group, m_state.entries.back(), newCount, changed)) {
            // Drops the "\r\n" that the GROUP format ends with, so the log line holds the command
            // alone.
            command.resize(command.size() - 2);  // without its line end
            Log(FillText(txt::kNntpProtocolErrorFormat, {command}));
            return Step::Broken;
        }
    }
    // Every group of the list is watched again: a list grown past the limit later is told.
    m_state.beyondLimitLogged.clear();
    return Step::Ok;
}

}  // namespace kestrel
