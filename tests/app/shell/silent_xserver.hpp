// An X server that takes every connection and never says a word, for the
// tests of the display probe.
#pragma once

#include <QFileInfo>
#include <QString>

#include <cstddef>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace xtest {

// A socket in the abstract namespace where the X library looks first for
// display :N, so no file is made; the number is the first free one from
// `first` on (tests that run at the same time each get their own).  It tells
// whether anybody connected since it was last asked.  One that does not
// listen refuses every connection.
class SilentXServer {
public:
    explicit SilentXServer(bool listening = true, int first = 7400) {
        for (int n = first; n < first + 200 && fd_ >= 0 && number_ < 0; ++n) {
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
            if (QFileInfo::exists(QString::fromStdString(name))) continue;
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + 1, name.data(), name.size());
            const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                (!listening || ::listen(fd_, 16) == 0))
                number_ = n;
        }
    }
    ~SilentXServer() {
        if (fd_ >= 0) ::close(fd_);
    }
    SilentXServer(const SilentXServer&) = delete;
    SilentXServer& operator=(const SilentXServer&) = delete;

    QString display() const { return ":" + QString::number(number_); }
    bool ready() const { return number_ >= 0; }
    // True when a connection came in since the last call.
    bool contacted() {
        bool any = false;
        pollfd wait{fd_, POLLIN, 0};
        while (fd_ >= 0 && ::poll(&wait, 1, 0) > 0) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) break;
            ::close(c);
            any = true;
        }
        return any;
    }

private:
    int fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int number_ = -1;
};

}  // namespace xtest
