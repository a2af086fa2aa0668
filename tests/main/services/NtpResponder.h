/*
 * Binds a UDP socket to a free loopback port and answers there from a thread of its own, so a test
 * can give Entry() to an NTP client and count what arrives with Requests(). The constructor
 * settles socket and port before it starts the thread; the destructor stops and joins the thread
 * before closing the socket it reads. Silent sends nothing, and the other faulty kinds each spoil
 * one field of an otherwise good reply.
 */
#pragma once
// A time server of the test on 127.0.0.1 (a free port) answering every request
// in one way, for as long as the object lives.
#include <winsock2.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

enum class NtpReply
{
    Good,
    Silent,
    ClientMode,
    NoStratum,
    NoTransmit,
    OtherOriginate,
};

// A time server of the test on 127.0.0.1 answering every request in one way.
class NtpResponder
{
  public:
    // NTP counts from 1900 and Unix time from 1970, so both constants name one moment: 3160900800
    // - 2208988800 = 951912000. Change them together.
    static constexpr uint32_t kReceiveSeconds = 3160900800u; // 2000-03-01 12:00:00 UTC
    static constexpr long long kReceiveUnixSeconds = 951912000;

    explicit NtpResponder(NtpReply reply) : m_reply(reply)
    {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
        m_socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still 0 here, so the system picks one; getsockname reads it back.
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int size = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~NtpResponder()
    {
        // Serve() looks at this flag between waits of 50 ms, so the join is short even when no
        // request comes.
        m_stop = true;
        m_thread.join();
        closesocket(m_socket);
        WSACleanup();
    }
    unsigned short Port() const { return m_port; }
    std::wstring Entry() const { return L"127.0.0.1:" + std::to_wstring(m_port); }
    int Requests() const { return m_requests; }

  private:
    static void Put(unsigned char* bytes, uint32_t value)
    {
        bytes[0] = static_cast<unsigned char>(value >> 24);
        bytes[1] = static_cast<unsigned char>(value >> 16);
        bytes[2] = static_cast<unsigned char>(value >> 8);
        bytes[3] = static_cast<unsigned char>(value);
    }

    void Serve()
    {
        while (!m_stop)
        {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(m_socket, &readable);
            timeval wait{0, 50000};
            if (select(0, &readable, nullptr, nullptr, &wait) <= 0)
                continue;
            unsigned char request[48] = {};
            sockaddr_in from{};
            int size = sizeof from;
            const int received = recvfrom(m_socket, reinterpret_cast<char*>(request), sizeof request, 0,
                                          reinterpret_cast<sockaddr*>(&from), &size);
            if (received <= 0)
                continue;
            // Counted before the Silent check, so unanswered requests count too.
            ++m_requests;
            if (m_reply == NtpReply::Silent)
                continue;
            unsigned char reply[48] = {};
            reply[0] = m_reply == NtpReply::ClientMode ? 0x1B : 0x1C; // version 3, mode 3 or 4
            reply[1] = m_reply == NtpReply::NoStratum ? 0 : 2;
            // The client's transmit time returns as the originate time, by which a client matches
            // reply to request; OtherOriginate flips the lowest bit of its seconds.
            memcpy(reply + 24, request + 40, 8);
            if (m_reply == NtpReply::OtherOriginate)
                reply[27] ^= 1;
            Put(reply + 32, kReceiveSeconds);
            if (m_reply != NtpReply::NoTransmit)
                Put(reply + 40, kReceiveSeconds + 1);
            sendto(m_socket, reinterpret_cast<const char*>(reply), sizeof reply, 0,
                   reinterpret_cast<const sockaddr*>(&from), size);
        }
    }

    NtpReply m_reply;
    SOCKET m_socket = INVALID_SOCKET;
    unsigned short m_port = 0;
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
