// Blocking one-request client on plain sockets, load from many threads at once, and the resident
// memory of the server under that load (tests and the server benchmark).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Connects to 127.0.0.1:port, sends request and reads until the server closes. Returns how many
// bytes came back (kept in received when given), -1 when it could not connect or send.
inline qint64 askOnce(quint16 port, const QByteArray &request, QByteArray *received = nullptr)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    qint64 got = -1;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
        got = 0;
        char buffer[65536];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
            got += n;
            if (received)
                received->append(buffer, n);
        }
    }
    ::close(fd);
    return got;
}

// A process's resident memory (VmRSS) in kB, -1 when it cannot be read.
inline qint64 residentKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Runs one(0) … one(count - 1) from `clients` threads at once, each taking the next number, and
// returns how many returned true. While they run, meanwhile(started) is called on this thread
// every 20 ms with how many have been taken so far.
inline int fanOut(int clients, int count, const std::function<bool(int)> &one,
                  const std::function<void(int)> &meanwhile = {})
{
    std::atomic<int> next{0};
    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&]() {
            for (int i; (i = next.fetch_add(1)) < count;)
                if (one(i))
                    ++succeeded;
        });
    }
    while (meanwhile && next.load() < count) {
        meanwhile(next.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (auto &t : threads)
        t.join();
    return succeeded.load();
}
