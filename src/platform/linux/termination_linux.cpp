/*
 * Turns SIGTERM, SIGINT and SIGHUP into readable bytes: each signal's handler writes one byte to a
 * nonblocking pipe whose read end the caller watches and empties with
 * AcknowledgeTerminationRequest.
 */
#include "platform/linux/termination_linux.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace tvl::platform {

namespace {

int pipeWrite = -1;

void OnTerminationSignal(int) {
  const int saved = errno;
  const char byte = 1;
  (void)!write(pipeWrite, &byte, 1);
  errno = saved;
}

}  // namespace

int WatchTerminationRequests() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  pipeWrite = fds[1];
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  return fds[0];
}

void AcknowledgeTerminationRequest(int fd) {
  char bytes[16];
  // Reads until the nonblocking pipe is empty, so signals that came together count as one request.
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace tvl::platform
