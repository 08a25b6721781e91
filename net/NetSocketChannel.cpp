/*
 * Adapts a polling CNetSocket client to SocketChannel by forwarding every call to it; the shared
 * reference held here keeps the socket alive for as long as the channel.
 */
#include "net/NetSocketChannel.h"

#include "net/NetSocket.h"

namespace kestrel {

NetSocketChannel::NetSocketChannel(std::shared_ptr<CNetSocket> socket)
    : m_socket(std::move(socket)) {}

int NetSocketChannel::Send(const char* data, int length) {
    return m_socket->Send(data, length);
}

int NetSocketChannel::SendMasked(const char* data, int length, std::string_view shown) {
    return m_socket->SendMasked(data, length, shown);
}

int NetSocketChannel::WaitReadable(int timeoutMs) {
    return m_socket->WaitReadable(timeoutMs);
}

int NetSocketChannel::Receive(char* buffer, int size) {
    // CNetSocket::Receive fills this with the peer's address and port, but the channel's Receive
    // has nowhere to return them, so they are dropped.
    SocketEvent peer;
    return m_socket->Receive(&peer, buffer, size);
}

int NetSocketChannel::GetLastError() {
    return m_socket->GetLastError();
}

void NetSocketChannel::HideReceived(bool hidden) {
    m_socket->HideReceived(hidden);
}

}  // namespace kestrel
