#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mail/ImapResponse.h"
#include "platform/NewMail.h"

namespace kestrel::imap {

// Where the notices of one mailbox have got to: the UIDs up to lastUid have been told of (by
// count or by name) under this UIDVALIDITY. Nothing yet, or another UIDVALIDITY: the unseen
// mail on the server is all new.
struct NoticeMark {
    std::optional<std::uint32_t> uidValidity;
    std::optional<std::uint32_t> lastUid;
};

// The most unseen mail whose UIDs are asked for when nothing has been told of yet: a SEARCH
// answer for more would outgrow the response reader's line (up to 11 bytes a UID).
inline constexpr std::uint32_t kMaxSearchedUnseen = 5000;
// The header bytes kept of one message; a literal up to the reader's cap is taken and cut.
inline constexpr std::size_t kMaxHeaderLiteral = 16 * 1024;

// The UIDs a "* SEARCH ..." response lists; nothing for any other response or a word that is
// no UID.
std::optional<std::vector<std::uint32_t>> SearchUids(const Response& response);

// The number a status response's "[name n]" code gives (UIDVALIDITY, UIDNEXT).
std::optional<std::uint32_t> CodeNumber(const Response& response, const char* name);

// The search for the unseen mail after the mark (all of it with no mark).
std::string SearchCommand(const NoticeMark& mark);

// What a search found, taken against the mark: how many are new, and the newest of them,
// newest first, at most kMaxNewMailItems. The mark moves to the highest UID found.
struct NewUids {
    std::vector<std::uint32_t> newest;
    std::size_t total = 0;
};
NewUids TakeNew(std::vector<std::uint32_t> found, NoticeMark& mark);

// "UID FETCH a,b,c (UID BODY.PEEK[HEADER.FIELDS (FROM SUBJECT DATE)])": PEEK, so reading the
// headers leaves \Seen as it was.
std::string FetchCommand(const std::vector<std::uint32_t>& uids);

// The UID and the header bytes of a "* n FETCH (...)" response to FetchCommand; nothing for
// another response (a flag change the server tells unasked).
struct FetchedHeaders {
    std::uint32_t uid = 0;
    std::string header;  // at most kMaxHeaderLiteral bytes
};
std::optional<FetchedHeaders> FetchedHeaderBlock(const Response& response);

// The list for the notices: one item for each UID asked for that came back, in the order
// asked (newest first); the rest of the new mail counts as more.
NewMailList MakeNewMailList(const NewUids& asked, const std::vector<FetchedHeaders>& fetched);

}  // namespace kestrel::imap
