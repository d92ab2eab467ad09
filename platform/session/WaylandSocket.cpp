/*
 * Resolves a display name to a socket path and tests it with one short-lived connection; a failure
 * at any step yields false.
 */
#include "platform/session/WaylandSocket.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

bool WaylandCompositorAnswers(const QByteArray& name)
{
    QByteArray path = name.isEmpty() ? QByteArrayLiteral("wayland-0") : name;
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false; // the Wayland library would not know where to look either
        path = runtime + '/' + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The >= keeps one byte free: the copy below brings no terminator, so a zero from address{}
    // must remain after the path.
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answered =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return answered;
}
