/*
 * The constructor binds a loopback socket and keeps its descriptor until the destructor closes it,
 * which frees the port that Url names.
 */
#include "support/closed_port.h"

#include "support/socket_util.h"

#include <sys/socket.h>

namespace testsupport {

ClosedPort::ClosedPort() {
    m_fd = detail::BindLoopback(SOCK_STREAM, &m_port);
}

ClosedPort::~ClosedPort() {
    detail::CloseFd(m_fd);
}

std::string ClosedPort::Url(std::string_view target, std::string_view scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_port) + std::string(target);
}

}  // namespace testsupport
