#pragma once

#include <string>

// The ident port's bind helper, kestrel-identd-bind: a small program of its own, the only file
// of an installation given cap_net_bind_service, so that the windowed program holds no file
// capability (one that did would run in secure-execution mode, where the desktop's libraries
// ignore the session bus address of the environment and the keyring is out of reach). The
// helper binds port 113 and hands the listening socket back over a Unix-domain socket.
namespace kestrel::ident {

// The one port the helper opens.
inline constexpr int kHelperPort = 113;
inline constexpr char kHelperName[] = "kestrel-identd-bind";
// How long a helper may take to answer before it is ended: it binds one socket and exits.
inline constexpr int kHelperTimeoutMs = 2000;

// The helper of this program's installation: <prefix>/lib/kestrel beside an installed program,
// the build directory beside one in a build tree. Empty when there is none.
std::string FindPortHelper();

// Runs helper with the dotted IPv4 address and the port, and takes over the socket it hands
// back. 0 with fd set (close-on-exec, owned by the caller) when it is a listening TCP socket
// bound to that address and port; otherwise the error: the helper's own when it reported one
// (EACCES: it holds no capability), ETIMEDOUT when it did not answer within timeoutMs (it is
// killed), EPROTO when it answered with anything else. The helper has been waited for either
// way.
int OpenThroughHelper(const std::string& helper, const std::string& address, int port, int& fd,
                      int timeoutMs = kHelperTimeoutMs);

}  // namespace kestrel::ident
